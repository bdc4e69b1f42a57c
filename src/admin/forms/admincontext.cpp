/*
 * Builds the shared administration context with default answers that open real dialogs, and
 * provides the helpers for button captions and tooltips. Tests can replace any of these default
 * functions afterwards.
 */
#include "admin/forms/admincontext.h"

#include "dialogs/forms/help.h"

#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace hv::admin {

AdminContext::AdminContext(store::Layout layout_, dialogs::MessageBox& messages_,
                           session::PlainMessages& plain_, dialogs::ApplicationHelp& help_)
    : layout(std::move(layout_)), messages(messages_), plain(plain_), help(help_) {
    // h binds to the help object itself, not to this context, so a copied context still opens help
    // correctly.
    openHelp = [&h = help](int context) { dialogs::showHelp(h, context); };
    inputBox = [](QWidget* parent, const QString& prompt,
                  const QString& initial) -> std::optional<QString> {
        // Cancelling gives no answer. An accepted empty text is returned as an empty string, so
        // callers must check for emptiness themselves.
        bool ok = false;
        const QString text = QInputDialog::getText(parent, QStringLiteral("Halvoran"), prompt,
                                                   QLineEdit::Normal, initial, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    choosePrinter = [](QWidget* parent, QPrinter& printer) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
}

QPushButton* pictureButton(QWidget* parent, const QString& caption, const QString& objectName) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    // The '&' marks a shortcut letter, so "&Add" becomes "Add" for the accessible name and the
    // tooltip.
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    button->setAccessibleName(plain);
    button->setToolTip(plain);
    button->setAutoDefault(true);
    return button;
}

void setBalloon(QWidget* control, const QString& text, bool on) {
    // Without balloons a picture button still names itself, for those who cannot see it.
    control->setToolTip(on ? text : control->accessibleName());
}

QString adminCaption(const QString& what) {
    return QStringLiteral("Brindell's Halvoran 3.0 - [") + what + QLatin1Char(']');
}

} // namespace hv::admin
