#pragma once

#include "dialogs/filedialogrequest.h"
#include "core/error.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace hv::dialogs {

// The kind of control a file dialog loads into or saves from, which decides its filters.
enum class FilterTarget { None, RichText, Picture, List, Text, StringValue };

// The program's file dialog: a window sets the public members, calls ShowOpen, ShowSave or
// Action, and reads the chosen path back from FileName.
class CDialog {
public:
    // Error raised by a cancelled dialog when CancelError is set.
    static constexpr int CancelErrorNumber = 32755;
    // The dialog's extended error when the chosen name does not fit MaxFileSize characters.
    static constexpr int BufferTooSmall = 0x3003;

    // The flag word's bits, as the desktop dialogs of old named them.
    enum Flag : unsigned {
        ReadOnly = 0x1,
        OverwritePrompt = 0x2,
        HideReadOnly = 0x4,
        NoChangeDir = 0x8,
        ShowHelp = 0x10,
        AllowMultiSelect = 0x200,
        PathMustExist = 0x800,
        FileMustExistFlag = 0x1000,
        CreatePrompt = 0x2000,
        NoReadOnlyReturn = 0x8000,
        Explorer = 0x80000,
        LongNames = 0x200000,
    };

    explicit CDialog(FileChooser chooser) : chooser_(std::move(chooser)) {}

    bool CancelError = false;
    QString Tag;
    QString HelpFile;
    int HelpCommand = 0;
    int HelpContext = 0;
    QString HelpKey;
    QString DialogTitle;
    QString FileName;
    QString FileTitle;
    QString InitDir;
    int FilterIndex = 1;
    QString DefaultExt;
    int MaxFileSize = 256;
    QString CustomFilter;
    QString CustomFilterFilespec;
    int Error = 0;

    // 1 runs ShowOpen, 2 runs ShowSave.
    void Action(int action);

    QString Filter() const { return filter_; }
    void setFilter(const QString& filter);

    int MultiSelect() const;
    void setMultiSelect(int mode);
    int FileReadOnly() const;
    void setFileReadOnly(int mode);
    int FileMustExist() const;
    void setFileMustExist(int code);
    void setFileMustBeWriteable(bool on);
    bool FileMustBeWritable() const { return flags_ & NoReadOnlyReturn; }

    int SelectedFileCount() const { return int(selected_.size()); }
    QString SelectedFile(int index) const;

    bool ShowOpen();
    bool ShowSave();
    // With a target: filters for it when none are set, then the file loaded into it (open) or
    // its contents written to the file (save).
    bool ShowOpen(QString& text);
    bool ShowOpen(QStringList& list);
    bool ShowSave(const QString& text);
    bool ShowSave(const QStringList& list);

    void AddFilter(const QString& description, const QString& fileSpec, bool defaultFilter = false);
    void AddDefaultFilters(FilterTarget target);

    // The error the last Show raised (a cancel with CancelError set, or a target that could not
    // be loaded or saved); cleared by each Show.
    const std::optional<hv::Error>& raisedError() const { return raised_; }

    unsigned flags() const { return flags_; }

private:
    bool runFileDialog(FileDialogRequest::Mode mode);
    FileDialogRequest buildRequest(FileDialogRequest::Mode mode) const;
    void takeSelection(const QStringList& files);
    int filterPairCount() const;

    FileChooser chooser_;
    unsigned flags_ = 0;
    QString filter_;
    QStringList selected_;
    bool freshFilterList_ = false;
    std::optional<hv::Error> raised_;
};

} // namespace hv::dialogs
