/*
 * Models a common-dialog control for opening and saving files. Properties set bits in flags_ and
 * build a "|"-separated filter text; buildRequest turns them into a FileDialogRequest.
 * runFileDialog hands that request to the chooser_ callback and copies the answer back into
 * FileName, FileTitle, FilterIndex, InitDir and the selection. The text and list overloads of
 * ShowOpen and ShowSave add reading or writing a UTF-8 file, and keep failures in raised_ rather
 * than returning them.
 */
#include "dialogs/cdialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hv::dialogs {

namespace {

constexpr int FileNotFound = 53;
constexpr int PathAccessError = 75;

// The last path component up to its first dot: "/tmp/a.b.txt" gives "a".
QString fileTitleOf(const QString& path) {
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace

void CDialog::Action(int action) {
    if (action == 1)
        ShowOpen();
    else if (action == 2)
        ShowSave();
}

// Clearing freshFilterList_ keeps a filter set here from being wiped by the next AddFilter.
void CDialog::setFilter(const QString& filter) {
    filter_ = filter;
    freshFilterList_ = false;
}

// 0 means no multiselect, 1 the plain bit, 2 multiselect with Explorer, which also sets the
// separator takeSelection uses.
int CDialog::MultiSelect() const {
    if (!(flags_ & AllowMultiSelect))
        return 0;
    return (flags_ & Explorer) ? 2 : 1;
}

void CDialog::setMultiSelect(int mode) {
    flags_ &= ~(AllowMultiSelect | Explorer);
    if (mode == 1)
        flags_ |= AllowMultiSelect;
    else if (mode == 2)
        flags_ |= AllowMultiSelect | Explorer;
}

int CDialog::FileReadOnly() const {
    if (flags_ & HideReadOnly)
        return 2;
    return (flags_ & ReadOnly) ? 1 : 0;
}

void CDialog::setFileReadOnly(int mode) {
    switch (mode) {
    case 0:
        flags_ &= ~(ReadOnly | HideReadOnly);
        break;
    case 1:
        flags_ = (flags_ | ReadOnly) & ~HideReadOnly;
        break;
    case 2:
        flags_ |= HideReadOnly;
        break;
    default:
        break;
    }
}

// Checks run most specific first, so PathMustExist with FileMustExistFlag reads 1, not 2. Because
// setting 2 only adds a bit, setting 2 over 1 still reads 1.
int CDialog::FileMustExist() const {
    auto has = [this](unsigned bits) { return (flags_ & bits) == bits; };
    if (has(PathMustExist | FileMustExistFlag))
        return 1;
    if (has(CreatePrompt | PathMustExist))
        return 4;
    if (has(CreatePrompt))
        return 3;
    if (has(OverwritePrompt | PathMustExist))
        return 6;
    if (has(OverwritePrompt))
        return 5;
    if (has(PathMustExist))
        return 2;
    return 0;
}

// Codes 1, 2 and 6 only add bits, while 3, 4 and 5 also clear bits; any other code changes
// nothing.
void CDialog::setFileMustExist(int code) {
    switch (code) {
    case 1:
        flags_ |= PathMustExist | FileMustExistFlag;
        break;
    case 2:
        flags_ |= PathMustExist;
        break;
    case 3:
        flags_ = (flags_ | CreatePrompt) & ~(PathMustExist | FileMustExistFlag);
        break;
    case 4:
        flags_ = (flags_ | CreatePrompt | PathMustExist) & ~FileMustExistFlag;
        break;
    case 5:
        flags_ = (flags_ | OverwritePrompt) & ~PathMustExist;
        break;
    case 6:
        flags_ |= OverwritePrompt | PathMustExist;
        break;
    default:
        break;
    }
}

void CDialog::setFileMustBeWriteable(bool on) {
    if (on)
        flags_ |= NoReadOnlyReturn;
    else
        flags_ &= ~NoReadOnlyReturn;
}

// Counts from 1; an index outside 1..size gives an empty string.
QString CDialog::SelectedFile(int index) const {
    if (index < 1 || index > selected_.size())
        return {};
    return selected_[index - 1];
}

// The empty part after a trailing "|" is dropped, so "Text|*.txt|" counts one pair.
int CDialog::filterPairCount() const {
    QStringList parts = filter_.split(QLatin1Char('|'));
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return int(parts.size() / 2);
}

// After a dialog run the first AddFilter starts a new list. A spec without ";" is also shown in
// the description: "Text" with "*.txt" becomes "Text (*.txt)|*.txt".
void CDialog::AddFilter(const QString& description, const QString& fileSpec, bool defaultFilter) {
    if (freshFilterList_) {
        filter_.clear();
        freshFilterList_ = false;
    }
    if (!filter_.isEmpty() && !filter_.endsWith(QLatin1Char('|')))
        filter_ += QLatin1Char('|');
    filter_ += description;
    if (!fileSpec.contains(QLatin1Char(';')))
        filter_ += QStringLiteral(" (") + fileSpec + QLatin1Char(')');
    filter_ += QLatin1Char('|') + fileSpec;
    if (defaultFilter)
        FilterIndex = filterPairCount();
}

void CDialog::AddDefaultFilters(FilterTarget target) {
    switch (target) {
    case FilterTarget::RichText:
        AddFilter(QStringLiteral("All Document files"), QStringLiteral("*.rtf;*.txt"));
        AddFilter(QStringLiteral("Rich Text Box files"), QStringLiteral("*.rtf"), true);
        AddFilter(QStringLiteral("Text Files"), QStringLiteral("*.txt"));
        break;
    case FilterTarget::Picture:
        AddFilter(QStringLiteral("All Image files"),
                  QStringLiteral("*.bmp;*.dib;*.wmf;*.emf;*.ico;*.cur"));
        AddFilter(QStringLiteral("Bitmaps"), QStringLiteral("*.bmp;*.dib"));
        AddFilter(QStringLiteral("Metafiles"), QStringLiteral("*.wmf;*.emf"));
        AddFilter(QStringLiteral("Icons"), QStringLiteral("*.ico;*.cur"));
        break;
    case FilterTarget::List:
        AddFilter(QStringLiteral("Data Files"), QStringLiteral("*.dat;*.lst"));
        break;
    case FilterTarget::Text:
    case FilterTarget::StringValue:
        AddFilter(QStringLiteral("Text files "), QStringLiteral("*.txt"));
        break;
    case FilterTarget::None:
        return;
    }
    // The prepended "All Files" pair becomes pair 1, and FilterIndex is set to 2, the first pair
    // added above.
    if (!filter_.isEmpty()) {
        filter_.prepend(QStringLiteral("All Files (*.*)|*.*|"));
        FilterIndex = 2;
    }
}

FileDialogRequest CDialog::buildRequest(FileDialogRequest::Mode mode) const {
    const unsigned flags = flags_ & ~(ShowHelp | LongNames);
    FileDialogRequest r;
    r.mode = mode;
    r.title = DialogTitle;
    const bool custom = !CustomFilter.isEmpty();
    if (custom)
        r.nameFilters.append(nameFilterFor(CustomFilter, CustomFilterFilespec.isEmpty()
                                                             ? QStringLiteral("*")
                                                             : CustomFilterFilespec));
    r.nameFilters += nameFiltersFor(filter_);
    // FilterIndex counts the filter text's pairs from 1; the custom filter is number 0.
    r.selectedFilter =
        qBound(0, FilterIndex - (custom ? 0 : 1), qMax(0, int(r.nameFilters.size()) - 1));
    r.defaultSuffix = DefaultExt;
    // ".txt" and "..txt" both give "txt".
    while (r.defaultSuffix.startsWith(QLatin1Char('.')))
        r.defaultSuffix.remove(0, 1);
    r.directory = InitDir;
    r.proposedName = FileName;
    r.multiSelect = mode == FileDialogRequest::Open && (flags & AllowMultiSelect);
    r.fileMustExist = flags & FileMustExistFlag;
    r.pathMustExist = flags & (PathMustExist | FileMustExistFlag);
    r.overwritePrompt = flags & OverwritePrompt;
    r.readOnlyBox = !(flags & HideReadOnly);
    r.readOnlyChecked = flags & ReadOnly;
    return r;
}

// For several files, FileName becomes the folder and then each name after a separator, NUL in
// Explorer mode and a space otherwise, as in "/d a.txt b.txt". selected_ then holds full paths,
// each in the first file's folder.
void CDialog::takeSelection(const QStringList& files) {
    selected_ = files;
    if (files.size() <= 1)
        return;
    // Several files: the folder, then the names, each after the separator.
    const QChar separator = (flags_ & Explorer) ? QChar(u'\0') : QChar(u' ');
    QString folder = QFileInfo(files.first()).absolutePath();
    QString list = folder;
    for (const QString& f : files)
        list += separator + QFileInfo(f).fileName();
    FileName = list;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    selected_.clear();
    for (const QString& f : files)
        selected_.append(folder + QFileInfo(f).fileName());
}

// With no chooser, the empty answer counts as a cancel. freshFilterList_ is set however the run
// ends.
bool CDialog::runFileDialog(FileDialogRequest::Mode mode) {
    raised_.reset();
    const FileDialogRequest request = buildRequest(mode);
    FileDialogAnswer answer = chooser_ ? chooser_(request) : FileDialogAnswer{};
    Error = 0;
    freshFilterList_ = true;

    if (answer.accepted && answer.files.isEmpty())
        answer.accepted = false;
    if (answer.accepted) {
        // The length is measured as the FileName string for several files would be. Folder "/d"
        // with "a.txt" and "b.txt" gives 2+6+6=14; from MaxFileSize up, the answer is refused with
        // BufferTooSmall.
        qsizetype length = answer.files.first().size();
        if (answer.files.size() > 1) {
            length = QFileInfo(answer.files.first()).absolutePath().size();
            for (const QString& f : answer.files)
                length += 1 + QFileInfo(f).fileName().size();
        }
        if (length >= MaxFileSize) {
            answer.accepted = false;
            answer.extendedError = BufferTooSmall;
        }
    }
    // A cancel with no extended error raises CancelErrorNumber only when CancelError is set.
    if (!answer.accepted) {
        Error = answer.extendedError;
        if (Error == 0 && CancelError)
            raised_ = hv::Error{CancelErrorNumber, QStringLiteral("Cancel was selected.")};
        return false;
    }

    const bool custom = !CustomFilter.isEmpty();
    // Reverses buildRequest's conversion to a 0-based index.
    FilterIndex = answer.selectedFilter + (custom ? 0 : 1);
    FileName = answer.files.first();
    takeSelection(answer.files);
    if (!(flags_ & NoChangeDir) && !answer.directory.isEmpty())
        InitDir = answer.directory;
    FileTitle = fileTitleOf(answer.files.size() > 1 ? QString() : FileName);
    return true;
}

bool CDialog::ShowOpen() {
    return runFileDialog(FileDialogRequest::Open);
}

bool CDialog::ShowSave() {
    // The read-only box is hidden for every save, and the bit stays set afterwards. A successful
    // save leaves FileName as the only entry in selected_.
    flags_ |= HideReadOnly;
    if (!runFileDialog(FileDialogRequest::Save))
        return false;
    selected_ = QStringList{FileName};
    return true;
}

// Text filters are added only when none are set. After a multiple selection this returns true
// without reading anything, and text is left as it was.
bool CDialog::ShowOpen(QString& text) {
    if (filter_.isEmpty())
        AddDefaultFilters(FilterTarget::Text);
    if (!ShowOpen())
        return false;
    if (selected_.size() != 1)
        return true;
    QFile f(selected_.first());
    if (!f.open(QIODevice::ReadOnly)) {
        raised_ = hv::Error{FileNotFound, f.errorString()};
        return false;
    }
    text = QString::fromUtf8(f.readAll());
    return true;
}

bool CDialog::ShowOpen(QStringList& list) {
    if (filter_.isEmpty())
        AddDefaultFilters(FilterTarget::List);
    QString text;
    if (!ShowOpen(text))
        return false;
    if (selected_.size() != 1)
        return true;
    // "a\r\nb\r\n" gives "a" and "b": the empty part after the final newline is dropped and each
    // "\r" is removed.
    list = text.split(QLatin1Char('\n'));
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    for (QString& line : list)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return true;
}

bool CDialog::ShowSave(const QString& text) {
    return ShowSave(QStringList{text});
}

// The file is truncated, then each line is written as UTF-8 followed by "\n"; a failure to open,
// write or flush raises PathAccessError.
bool CDialog::ShowSave(const QStringList& list) {
    if (!ShowSave())
        return false;
    QFile f(FileName);
    QByteArray bytes;
    for (const QString& line : list)
        bytes += (line + QLatin1Char('\n')).toUtf8();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) < 0 || !f.flush()) {
        raised_ = hv::Error{PathAccessError, f.errorString()};
        return false;
    }
    return true;
}

} // namespace hv::dialogs
