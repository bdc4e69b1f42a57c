#include <gtest/gtest.h>

#ifdef HALVORAN_GUI_TESTS
#include <QApplication>
using App = QApplication;
#else
#include <QCoreApplication>
using App = QCoreApplication;
#endif

#include <cstdlib>

int main(int argc, char** argv) {
    // Windows are tested for real, on the offscreen platform unless a display is chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    App app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
