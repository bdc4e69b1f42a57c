#include "dialogs/forms/formmessagebox.h"

#include "dialogs/forms/frmmsgbox.h"

namespace hv::dialogs {

int FormMessageBox::doShowMessage(int style, const QString& line1, const QString& line2,
                                  const QString& line3, const QString& helpContext) {
    // A box of its own for every question, so a notice still showing can neither swallow the
    // question nor give it an answer.
    frmMsgbox box(helpOpener_);
    box.setWindowModality(Qt::ApplicationModal);
    box.fill(style, line1, line2, line3, helpContext);
    box.exec();
    return box.answer();
}

void FormMessageBox::doShowNotice(int style, const QString& line1, const QString& line2,
                                  const QString& line3) {
    // A notice has no help context, so its Help button does nothing.
    auto* box = new frmMsgbox(HelpOpener());
    QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
    box->fill(style, line1, line2, line3, QString());
    box->show();
}

} // namespace hv::dialogs
