/*
 * Turns a file-dialog request into a configured QFileDialog and reads the finished dialog back
 * into an answer. desktopFileChooser returns a callable that, for each request, builds a modal
 * dialog, configures it with configureFileDialog, runs it and passes the result to answerOf. The
 * owner window is held through a QPointer, so if the owner is destroyed, later requests fall back
 * to the active window.
 */
#include "dialogs/forms/qtfilechooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace hv::dialogs {

void configureFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
    const bool save = request.mode == FileDialogRequest::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save)
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (request.multiSelect)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    // Qt asks before overwriting by default, so this option only changes the dialog when the
    // request asks for no prompt.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    if (!request.nameFilters.isEmpty()) {
        dialog.setNameFilters(request.nameFilters);
        // value() returns an empty string for an out-of-range selectedFilter, so no listed filter
        // name is passed.
        dialog.selectNameFilter(request.nameFilters.value(request.selectedFilter));
    }
    dialog.setDefaultSuffix(request.defaultSuffix);

    QString directory = request.directory;
    QString name = request.proposedName;
    // A proposed name may carry its own folder.
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo info(name);
        // When a directory is given, a relative name's folder is dropped; an absolute one replaces
        // it. For example, "/tmp/a.txt" gives folder /tmp and name a.txt.
        if (directory.isEmpty() || info.isAbsolute())
            directory = info.absolutePath();
        name = info.fileName();
    }
    // A directory that does not exist is ignored, so the dialog opens in its default folder.
    if (!directory.isEmpty() && QFileInfo(directory).isDir())
        dialog.setDirectory(directory);
    if (!name.isEmpty())
        dialog.selectFile(name);
}

FileDialogAnswer answerOf(const QFileDialog& dialog, bool accepted) {
    FileDialogAnswer answer;
    answer.accepted = accepted;
    if (!accepted)
        return answer;
    for (const QString& f : dialog.selectedFiles())
        answer.files.append(QFileInfo(f).absoluteFilePath());
    answer.selectedFilter =
        int(qMax<qsizetype>(0, dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
    answer.directory = dialog.directory().absolutePath();
    return answer;
}

FileChooser desktopFileChooser(QWidget* owner) {
    QPointer<QWidget> ownerGuard(owner);
    return [ownerGuard](const FileDialogRequest& request) {
        QWidget* parent = ownerGuard ? ownerGuard.data() : QApplication::activeWindow();
        QFileDialog dialog(parent);
        configureFileDialog(dialog, request);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        return answerOf(dialog, accepted);
    };
}

} // namespace hv::dialogs
