#pragma once

#include "dialogs/messagebox.h"
#include "session/forms/suitecontext.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace hv::filter {
class Matcher;
}

namespace hv::mail {

// The signature editor: Update keeps the text unless it holds a blocked word.
class frmEditSign : public QDialog {
    Q_OBJECT
public:
    frmEditSign(const QString& signature, const filter::Matcher* matcher,
                dialogs::MessageBox& messages, QWidget* parent = nullptr);

    QPlainTextEdit* txtSign;
    QPushButton* cmdUpdate;
    QPushButton* cmdCancel;

    // The text Update accepted.
    const QString& signature() const { return signature_; }

private:
    void update();

    const filter::Matcher* matcher_;
    dialogs::MessageBox& messages_;
    QString signature_;
};

// Shows the signature editor modally over parent with the session's signature, keeps what
// Update accepted, then writes the signature to the mail file whichever way it closed. The
// caller must not hold the mail file open.
void editSignature(session::SuiteContext& context, QWidget* parent);

} // namespace hv::mail
