#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>

class QLabel;

namespace hv::session {

// The splash: shown for two seconds at start-up, then gives way to the login window.
class frmSC : public QDialog {
    Q_OBJECT
public:
    // next is called once when the splash has been shown long enough.
    explicit frmSC(std::function<void()> next, QWidget* parent = nullptr);

    QTimer Timer1;

private:
    void onTimer();

    QLabel* MP;
    std::function<void()> next_;
};

QPixmap splashPicture();

} // namespace hv::session
