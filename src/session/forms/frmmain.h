#pragma once

#include "dialogs/applicationhelp.h"
#include "dialogs/messagebox.h"
#include "session/reachability.h"
#include "session/session.h"
#include "session/windows.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;

namespace hv::session {

class WindowRegistry;

// A button drawn as one of its pictures. It tells its main screen when the mouse moves over it
// or presses it; the main screen chooses the picture.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void mouseMoved();
    void mouseDown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap picture_;
};

// The main screen: the hub of the session. It owns the session clock's minute timer and the
// orderly end of the program.
class frmMain : public QWidget {
    Q_OBJECT
public:
    // endProgram ends the program with an exit code; it is called once, at the end of the exit
    // or of a forced log-off.
    frmMain(Session& session, dialogs::MessageBox& messages, PlainMessages& plain,
            WindowRegistry& windows, std::function<void(int)> endProgram,
            QWidget* parent = nullptr);
    ~frmMain() override;

    static constexpr int HelpContext = 20;

    // The help file F1 and the status screen's Help open; by default the program folder's
    // halvoran help. help must outlive the main screen.
    void setApplicationHelp(const dialogs::ApplicationHelp& help) { help_ = &help; }
    // On a local network the session's online status and the buttons follow this from now on;
    // it must outlive the main screen.
    void followNetwork(NetworkReachability& reachability);

    // What the button does when clicked; also callable by the program.
    void ButtonClick(int index);
    // The Activate of the main screen: CurrentWindow 0, balloons, the command-line address.
    void Activate();
    // The exit: asks, saves and ends. False when the user chose to stay.
    bool Unload();
    // A forced log-off: saves what the exit saves, without asking, and ends.
    void EndSession();

    // Sets or clears the buttons' balloon texts from BalloonsOn.
    void SetBalloons();

    QLabel* MP;
    std::array<PictureButton*, ButtonCount> Button{};
    std::array<QPixmap, ButtonCount> Normal;
    std::array<QPixmap, ButtonCount> Over;
    std::array<QPixmap, ButtonCount> ClickOn;
    QTimer Timer1;

    // The button under the mouse, -1 for none.
    int hotButton() const { return hot_; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Load();
    void ButtonMouseMove(int index);
    void ButtonMouseDown(int index);
    void MPMouseMove();
    bool buttonAvailable(int index) const;
    void updateButtons();
    void openCommandLineAddress();
    void openWindow(SuiteWindow window);
    void openBrowser();
    void dialOrHangUp();
    int askToDial();
    void hangUp();
    void lineDropped(const QString& reason);
    void showStatus();
    void end();

    Session& session_;
    dialogs::MessageBox& messages_;
    PlainMessages& plain_;
    WindowRegistry& windows_;
    std::function<void(int)> endProgram_;
    dialogs::ApplicationHelp ownHelp_;
    const dialogs::ApplicationHelp* help_;
    int hot_ = -1;
    bool activating_ = false;
    bool ending_ = false;
};

} // namespace hv::session
