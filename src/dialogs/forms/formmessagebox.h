#pragma once

#include "dialogs/messagebox.h"

namespace hv::dialogs {

// The message box the windows use: each message in its own frmMsgbox window.
class FormMessageBox final : public MessageBox {
public:
    explicit FormMessageBox(HelpOpener helpOpener) : helpOpener_(std::move(helpOpener)) {}

protected:
    int doShowMessage(int style, const QString& line1, const QString& line2, const QString& line3,
                      const QString& helpContext) override;
    void doShowNotice(int style, const QString& line1, const QString& line2,
                      const QString& line3) override;

private:
    HelpOpener helpOpener_;
};

} // namespace hv::dialogs
