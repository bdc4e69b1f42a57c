#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace hv::dialogs {

// What a file dialog is asked to show, in the terms of the desktop's file dialog.
struct FileDialogRequest {
    enum Mode { Open = 1, Save = 2 };
    Mode mode = Open;
    QString title;           // empty: the dialog's own
    QStringList nameFilters; // "Description (*.a *.b)", the custom filter first when there is one
    int selectedFilter = 0;  // index into nameFilters
    QString defaultSuffix;   // without the dot
    QString directory;       // the initial folder, may be empty
    QString proposedName;    // the name proposed in the name box, may be empty
    bool multiSelect = false;
    bool fileMustExist = false;
    bool pathMustExist = false;
    bool overwritePrompt = false;
    bool readOnlyBox = false; // a read-only check box is offered
    bool readOnlyChecked = false;
};

// What the user chose.
struct FileDialogAnswer {
    bool accepted = false;
    QStringList files;      // absolute paths, all in one folder
    int selectedFilter = 0; // index into the request's nameFilters
    QString directory;      // the folder the dialog ended in
    int extendedError = 0;  // 0 when cancelled
};

// Runs a file dialog. The windows pass the desktop's file dialog; tests pass a script.
using FileChooser = std::function<FileDialogAnswer(const FileDialogRequest&)>;

// One filter pair of a filter text ("Text Files (*.txt)|*.txt") as the desktop's dialog names
// it: the description without a pattern list it already ends with, then the patterns in
// parentheses, ";" between patterns becoming a blank and "*.*" becoming "*".
QString nameFilterFor(const QString& description, const QString& fileSpec);

// All pairs of a filter text ("desc|spec|desc|spec|", a trailing "|" allowed).
QStringList nameFiltersFor(const QString& filterText);

} // namespace hv::dialogs
