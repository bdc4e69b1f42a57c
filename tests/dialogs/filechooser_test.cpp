/*
 * Checks configureFileDialog, which applies a FileDialogRequest to a QFileDialog, and answerOf,
 * which reads a FileDialogAnswer back from one. A capturing chooser that always cancels lets
 * CDialog build each request without showing a window. A non-native QFileDialog is then set up
 * from that request so its properties can be read.
 */
#include "dialogs/cdialog.h"
#include "dialogs/forms/qtfilechooser.h"

#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::dialogs;

TEST(DesktopFileChooser, RequestSetsTheDialogUp) {
    QTemporaryDir dir;
    FileDialogRequest captured;
    // The cancelled answer makes ShowSave return false, but the request has already been captured.
    CDialog d([&captured](const FileDialogRequest& r) {
        captured = r;
        return FileDialogAnswer{};
    });
    d.setFilter(QStringLiteral("Mail (*.eml)|*.eml|All Files (*.*)|*.*|"));
    d.FilterIndex = 2;
    d.DefaultExt = QStringLiteral("eml");
    d.InitDir = dir.path();
    d.DialogTitle = QStringLiteral("Save E-Mail Message As");
    d.FileName = QStringLiteral("Letter.eml");
    EXPECT_FALSE(d.ShowSave());

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    configureFileDialog(dialog, captured);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save E-Mail Message As"));
    EXPECT_EQ(dialog.nameFilters(),
              (QStringList{QStringLiteral("Mail (*.eml)"), QStringLiteral("All Files (*)")}));
    // FilterIndex 2 selects the second name filter.
    EXPECT_EQ(dialog.selectedNameFilter(), QStringLiteral("All Files (*)"));
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("eml"));
    EXPECT_EQ(dialog.directory().absolutePath(), QDir(dir.path()).absolutePath());
    // FileMustExist was never set, so no overwrite confirmation is asked for.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));

    d.setFileMustExist(1);
    d.setMultiSelect(2);
    EXPECT_FALSE(d.ShowOpen());
    QFileDialog open;
    open.setOption(QFileDialog::DontUseNativeDialog);
    configureFileDialog(open, captured);
    EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
    // FileMustExist 1 together with MultiSelect 2 makes the dialog accept several existing files.
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFiles);

    // The directory in the answer is an absolute path.
    const FileDialogAnswer a = answerOf(open, true);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.directory, QDir(dir.path()).absolutePath());
    // A false second argument yields an unaccepted answer.
    EXPECT_FALSE(answerOf(open, false).accepted);
}
