/*
 * Implements the ports' work folder and desktop dialogs, plus the helpers the scrapbook's windows
 * share. viewFile is how a working copy is shown: it asks viewKindOf for the file's kind and then
 * opens the built-in viewer, starts the desktop launcher or refuses with a message.
 */
#include "scrapbook/forms/scrapbookui.h"

#include "scrapbook/forms/frmviewer.h"
#include "scrapbook/scrapbooklog.h"
#include "scrapbook/viewkind.h"

#include "dialogs/forms/qtfilechooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <sys/stat.h>

namespace hv::scrapbook {

// The folder is per user, named by the session's layout from the current user's number. Its parent
// path is made with default rights and the folder itself with mkdir at mode 0700, and an existing
// folder is left as it is.
QString ScrapbookPorts::workFolder() const {
    const QString folder = session.layout.userTmpFolder(session.CurrentUser.Number);
    if (!QDir(folder).exists()) {
        QDir().mkpath(QFileInfo(folder).path());
        // Owner only: other accounts of the computer have no business in a user's files.
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    return folder;
}

void useDesktopDialogs(ScrapbookPorts& ports) {
    ports.files = dialogs::desktopFileChooser();
    ports.chooseFolder = [](QWidget* owner, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, QStringLiteral("Extract Files"), start);
    };
    // Separates a cancelled box (no value) from OK with an empty line (empty text), so callers can
    // tell the two apart.
    ports.askText = [](QWidget* owner, const QString& title,
                       const QString& prompt) -> std::optional<QString> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, {}, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    ports.choosePrinter = [](QPrinter& printer, QWidget* owner) {
        QPrintDialog dialog(&printer, owner);
        return dialog.exec() == QDialog::Accepted;
    };
}

QPushButton* pictureButton(QWidget* parent, const QString& objectName, const QString& caption,
                           QStyle::StandardPixmap picture) {
    // The button is given its parent here, so callers need only place it in a layout.
    auto* button = new QPushButton(parent->style()->standardIcon(picture), caption, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(caption);
    button->setAutoDefault(true);
    button->setIconSize(QSize(24, 24));
    button->setMinimumWidth(84);
    return button;
}

void setBalloon(QWidget* control, const QString& text, bool on) {
    // The accessible description is set even when balloons are off, so assistive tools still get
    // the text.
    control->setToolTip(on ? text : QString());
    control->setAccessibleDescription(text);
}

void showNoItemsSelected(dialogs::MessageBox& messages) {
    messages.showMessage(dialogs::StyleOk, QStringLiteral("No item(s) selected."), {}, {},
                         QStringLiteral("3021"));
}

QString saveOnlyText() {
    return QStringLiteral("This file could be a program, or it is of a kind that Halvoran does not "
                          "show. For your safety it is not opened: use Save to keep a copy.");
}

bool viewFile(ScrapbookPorts& ports, const QString& path, QWidget* owner) {
    const ViewKind kind = viewKindOf(path);
    switch (kind) {
    case ViewKind::Text:
    case ViewKind::Picture:
    case ViewKind::Pdf: {
        // The viewer has no parent, so it is a separate window; it closes when the owner is
        // destroyed and deletes itself on close.
        auto* viewer = new frmViewer(path, kind);
        QObject::connect(owner, &QObject::destroyed, viewer, &QWidget::close);
        viewer->show();
        return true;
    }
    case ViewKind::Desktop:
        // The desktop's own opener is started with the file; when it cannot be started, the user
        // is told and false is returned.
        if (ports.launcher.start(QStringLiteral("xdg-open"), {path}))
            return true;
        ports.plain.show(
            QStringLiteral("Quick View is not installed.\n\nThe desktop has no program "
                           "that opens this kind of file."),
            session::AlertIcon::Information);
        return false;
    case ViewKind::SaveOnly:
        // SaveOnly leaves the switch for the refusal below, which logs only the file name.
        break;
    }
    qCInfo(lcScrapbook) << "View refused for a file that could run:" << QFileInfo(path).fileName();
    ports.messages.showMessage(dialogs::StyleOk, saveOnlyText(), {}, {}, QStringLiteral("1130"));
    return false;
}

} // namespace hv::scrapbook
