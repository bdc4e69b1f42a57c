#pragma once

#include "admin/forms/admincontext.h"

#include <QDialog>

#include <array>
#include <functional>

class QLabel;
class QPushButton;

namespace hv::admin {

// The administration menu. While it is loaded the help is the administration help.
class frmSetupMain : public QDialog {
    Q_OBJECT
public:
    // onUnload runs when the menu closes, after the help file is set back (the main screen
    // shows itself there).
    frmSetupMain(AdminContext& context, std::function<void()> onUnload, QWidget* parent = nullptr);
    ~frmSetupMain() override;

    QLabel* Image1;
    std::array<QPushButton*, 6> cmdSetup{};

    // Each screen the menu opens shows the menu again when it closes.
    void cmdSetupClick(int index);

protected:
    void done(int result) override;
    void changeEvent(QEvent* event) override;

private:
    void openScreen(QWidget* screen);

    AdminContext& context_;
    std::function<void()> onUnload_;
    dialogs::HelpFile previousHelp_;
    bool unloaded_ = false;
};

} // namespace hv::admin
