#pragma once

#include "dialogs/applicationhelp.h"
#include "dialogs/messagebox.h"
#include "session/session.h"
#include "store/layout.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QPrinter;
class QPushButton;
class QWidget;

namespace hv::admin {

// What the administration windows share while the menu is open. Everything with an effect
// outside the windows comes in here, so tests can answer it.
struct AdminContext {
    store::Layout layout;
    dialogs::MessageBox& messages;
    session::PlainMessages& plain;
    dialogs::ApplicationHelp& help;
    std::function<bool()> balloonsOn = [] { return true; };
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Opens the current help file at a context number.
    std::function<void(int)> openHelp;
    // The system's input box: the answer, or none when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& prompt,
                                         const QString& initial)>
        inputBox;
    // Lets the administrator choose the printer; false when cancelled.
    std::function<bool(QWidget* parent, QPrinter& printer)> choosePrinter;
    // Opens the Internet settings, when this program has them; the menu's Network button.
    std::function<QWidget*(QWidget* parent)> openNetworkSettings;
    QString defaultStartingPage = QStringLiteral("http://www.brindell.example/");

    AdminContext(store::Layout layout, dialogs::MessageBox& messages, session::PlainMessages& plain,
                 dialogs::ApplicationHelp& help);
};

// A picture button of these windows: its caption is also its accessible name and tooltip.
QPushButton* pictureButton(QWidget* parent, const QString& caption, const QString& objectName);
// Sets a balloon text when balloons are on and clears it otherwise.
void setBalloon(QWidget* control, const QString& text, bool on);
// The window title every administration screen shares: "Brindell's Halvoran 3.0 - [what]".
QString adminCaption(const QString& what);

} // namespace hv::admin
