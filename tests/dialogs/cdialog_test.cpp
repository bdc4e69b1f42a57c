/*
 * Checks CDialog, a file-dialog wrapper that turns its public fields and flag setters into a
 * FileDialogRequest for an injected chooser function, and copies the chooser's answer back into
 * those fields. ScriptedChooser stands in for the desktop dialog: it records each request and
 * returns whatever answer the test has put in it. That lets one CDialog be driven through several
 * ShowOpen and ShowSave calls in a row. The tests cover filter strings, request building, answers,
 * cancels and failures, flag read-back, and the text and list load/save overloads.
 */
#include "dialogs/cdialog.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::dialogs;

namespace {

// A chooser that records the request and gives a scripted answer.
struct ScriptedChooser {
    FileDialogAnswer answer;
    // Grows by one for each ShowOpen or ShowSave that reaches the chooser, so its size counts the
    // dialogs actually shown.
    QList<FileDialogRequest> requests;

    FileChooser chooser() {
        // Captures this, so the ScriptedChooser must outlive any CDialog holding the function.
        // answer is read at call time, so changing it between calls scripts the next dialog.
        return [this](const FileDialogRequest& r) {
            requests.append(r);
            return answer;
        };
    }
};

// Builds an accepted answer. filter is the chooser's zero-based index, and dir is what the dialog
// takes as its new InitDir.
FileDialogAnswer chose(const QStringList& files, int filter = 0,
                       const QString& dir = QStringLiteral("/home/anna")) {
    FileDialogAnswer a;
    a.accepted = true;
    a.files = files;
    a.selectedFilter = filter;
    a.directory = dir;
    return a;
}

} // namespace

TEST(CDialogFilters, AddFilter) {
    ScriptedChooser s;
    CDialog d(s.chooser());
    d.AddFilter(QStringLiteral("Text Files"), QStringLiteral("*.txt"));
    EXPECT_EQ(d.Filter(), QStringLiteral("Text Files (*.txt)|*.txt"));
    // With the third argument true, the entry's label leaves out the pattern and FilterIndex
    // points at the new entry: it is the second entry, so 2.
    d.AddFilter(QStringLiteral("Pictures"), QStringLiteral("*.bmp;*.png"), true);
    EXPECT_EQ(d.Filter(), QStringLiteral("Text Files (*.txt)|*.txt|Pictures|*.bmp;*.png"));
    EXPECT_EQ(d.FilterIndex, 2);

    // After a dialog the next AddFilter starts a new list; setting Filter keeps it.
    s.answer = chose({QStringLiteral("/home/anna/a.txt")});
    ASSERT_TRUE(d.ShowOpen());
    d.AddFilter(QStringLiteral("All"), QStringLiteral("*.*"));
    EXPECT_EQ(d.Filter(), QStringLiteral("All (*.*)|*.*"));
    ASSERT_TRUE(d.ShowOpen());
    // The trailing bar already in Filter is not doubled when the next entry is appended.
    d.setFilter(QStringLiteral("A|*.a|"));
    d.AddFilter(QStringLiteral("B"), QStringLiteral("*.b"));
    EXPECT_EQ(d.Filter(), QStringLiteral("A|*.a|B (*.b)|*.b"));
}

TEST(CDialogFilters, DefaultFiltersByTarget) {
    struct Case {
        FilterTarget target;
        const char* filter;
        int index;
    } cases[] = {
        {FilterTarget::List, "All Files (*.*)|*.*|Data Files|*.dat;*.lst", 2},
        {FilterTarget::Text, "All Files (*.*)|*.*|Text files  (*.txt)|*.txt", 2},
        {FilterTarget::RichText,
         "All Files (*.*)|*.*|All Document files|*.rtf;*.txt|Rich Text Box files (*.rtf)|*.rtf|"
         "Text Files (*.txt)|*.txt",
         2},
        {FilterTarget::None, "", 1},
    };
    for (const Case& c : cases) {
        CDialog d(nullptr);
        d.AddDefaultFilters(c.target);
        // None gives an empty filter with index 1. For the other targets, index 2 selects the
        // entry after All Files.
        EXPECT_EQ(d.Filter(), QLatin1String(c.filter));
        EXPECT_EQ(d.FilterIndex, c.index);
    }
}

TEST(CDialogFilters, NameFiltersForTheDesktopDialog) {
    // The trailing bar adds no empty entry, and the *.* pattern in a label is shown as *.
    EXPECT_EQ(nameFiltersFor(QStringLiteral("Text (*.txt)|*.txt|All Files (*.*)|*.*|")),
              (QStringList{QStringLiteral("Text (*.txt)"), QStringLiteral("All Files (*)")}));
    // Semicolons and blanks between patterns become single spaces. With no description, the
    // pattern itself becomes the label.
    EXPECT_EQ(nameFilterFor(QStringLiteral("All Document files"), QStringLiteral("*.rtf; *.txt")),
              QStringLiteral("All Document files (*.rtf *.txt)"));
    EXPECT_EQ(nameFilterFor(QString(), QStringLiteral("*.dat")), QStringLiteral("*.dat (*.dat)"));
    EXPECT_TRUE(nameFiltersFor(QString()).isEmpty());
}

TEST(CDialogRequest, MembersReachTheDialog) {
    ScriptedChooser s;
    s.answer = chose({QStringLiteral("/home/anna/Letter.eml")}, 0);
    CDialog d(s.chooser());
    d.setFilter(QStringLiteral("Mail (*.eml)|*.eml|All Files (*.*)|*.*"));
    // FilterIndex is one-based, so 2 reaches the chooser as selectedFilter 1. The chosen 0 comes
    // back as FilterIndex 1.
    d.FilterIndex = 2;
    d.DefaultExt = QStringLiteral(".eml");
    d.InitDir = QStringLiteral("/home/anna/mail");
    d.DialogTitle = QStringLiteral("Save E-Mail Message As");
    d.FileName = QStringLiteral("Letter");
    // Writing 6 turns on the overwrite prompt and the must-exist path check, as the request checks
    // below show.
    d.setFileMustExist(6);
    ASSERT_TRUE(d.ShowSave());

    ASSERT_EQ(s.requests.size(), 1);
    const FileDialogRequest& r = s.requests.first();
    EXPECT_EQ(r.mode, FileDialogRequest::Save);
    EXPECT_EQ(r.title, QStringLiteral("Save E-Mail Message As"));
    EXPECT_EQ(r.nameFilters,
              (QStringList{QStringLiteral("Mail (*.eml)"), QStringLiteral("All Files (*)")}));
    EXPECT_EQ(r.selectedFilter, 1);
    // The leading dot of DefaultExt is dropped before it becomes the default suffix.
    EXPECT_EQ(r.defaultSuffix, QStringLiteral("eml"));
    EXPECT_EQ(r.directory, QStringLiteral("/home/anna/mail"));
    EXPECT_EQ(r.proposedName, QStringLiteral("Letter"));
    EXPECT_TRUE(r.overwritePrompt);
    EXPECT_TRUE(r.pathMustExist);
    EXPECT_FALSE(r.readOnlyBox); // a save hides the read-only box

    // After an accepted dialog, FileName holds the full chosen path, FileTitle the name up to its
    // dot, and InitDir the folder the answer reported.
    EXPECT_EQ(d.FileName, QStringLiteral("/home/anna/Letter.eml"));
    EXPECT_EQ(d.FileTitle, QStringLiteral("Letter"));
    EXPECT_EQ(d.FilterIndex, 1);
    EXPECT_EQ(d.InitDir, QStringLiteral("/home/anna"));
    EXPECT_EQ(d.SelectedFileCount(), 1);
    // SelectedFile counts from 1; index 0 and any index past the count give an empty string.
    EXPECT_EQ(d.SelectedFile(1), d.FileName);
    EXPECT_EQ(d.SelectedFile(0), QString());
    EXPECT_EQ(d.SelectedFile(2), QString());
}

TEST(CDialogRequest, CustomFilterComesFirst) {
    ScriptedChooser s;
    s.answer = chose({QStringLiteral("/x/a.log")}, 0);
    CDialog d(s.chooser());
    d.setFilter(QStringLiteral("Text (*.txt)|*.txt"));
    // A custom filter is shown first, so the chooser's indexes line up with FilterIndex. Chooser
    // index 1 is Text, and the chosen 0 comes back as FilterIndex 0, the custom entry.
    d.CustomFilter = QStringLiteral("Logs");
    ASSERT_TRUE(d.ShowOpen());
    EXPECT_EQ(s.requests.first().nameFilters,
              (QStringList{QStringLiteral("Logs (*)"), QStringLiteral("Text (*.txt)")}));
    EXPECT_EQ(s.requests.first().selectedFilter, 1);
    EXPECT_EQ(d.FilterIndex, 0);
}

TEST(CDialogAnswers, TitlesAndSeveralFiles) {
    ScriptedChooser s;
    CDialog d(s.chooser());
    s.answer = chose({QStringLiteral("/home/anna/report.final.txt")});
    ASSERT_TRUE(d.ShowOpen());
    // The title is cut at the first dot, so report.final.txt gives report, not report.final.
    EXPECT_EQ(d.FileTitle, QStringLiteral("report"));

    // Mode 2 packs FileName as the folder followed by each bare name, joined by NUL characters.
    d.setMultiSelect(2);
    s.answer = chose({QStringLiteral("/home/anna/a.txt"), QStringLiteral("/home/anna/b.txt")});
    ASSERT_TRUE(d.ShowOpen());
    EXPECT_TRUE(s.requests.last().multiSelect);
    EXPECT_EQ(d.FileName, QStringLiteral("/home/anna") + QChar(u'\0') + QStringLiteral("a.txt") +
                              QChar(u'\0') + QStringLiteral("b.txt"));
    ASSERT_EQ(d.SelectedFileCount(), 2);
    EXPECT_EQ(d.SelectedFile(1), QStringLiteral("/home/anna/a.txt"));
    EXPECT_EQ(d.SelectedFile(2), QStringLiteral("/home/anna/b.txt"));

    // Old-style lists separate by blanks; names with blanks still come back whole.
    d.setMultiSelect(1);
    s.answer = chose({QStringLiteral("/p/my file.txt"), QStringLiteral("/p/b.txt")});
    ASSERT_TRUE(d.ShowOpen());
    EXPECT_EQ(d.FileName, QStringLiteral("/p my file.txt b.txt"));
    EXPECT_EQ(d.SelectedFile(1), QStringLiteral("/p/my file.txt"));
}

TEST(CDialogAnswers, CancelAndFailure) {
    ScriptedChooser s;
    CDialog d(s.chooser());
    d.FileName = QStringLiteral("kept.txt");
    d.setFilter(QStringLiteral("A|*.a"));
    // A default-constructed answer is not accepted, so it acts as a cancel.
    s.answer = FileDialogAnswer{}; // cancelled
    EXPECT_FALSE(d.ShowOpen());
    EXPECT_EQ(d.FileName, QStringLiteral("kept.txt"));
    EXPECT_EQ(d.SelectedFileCount(), 0);
    EXPECT_EQ(d.Error, 0);
    // Without CancelError a cancel is quiet: Error stays 0 and nothing is raised.
    EXPECT_FALSE(d.raisedError().has_value());

    d.CancelError = true;
    EXPECT_FALSE(d.ShowSave());
    ASSERT_TRUE(d.raisedError().has_value());
    EXPECT_EQ(d.raisedError()->number, CDialog::CancelErrorNumber);

    // A name longer than the buffer fails with the dialog's own error, not a cancel.
    d.MaxFileSize = 10;
    s.answer = chose({QStringLiteral("/home/anna/long-name.txt")});
    EXPECT_FALSE(d.ShowOpen());
    EXPECT_EQ(d.Error, CDialog::BufferTooSmall);
    EXPECT_FALSE(d.raisedError().has_value());
    EXPECT_EQ(d.FileName, QStringLiteral("kept.txt"));
}

TEST(CDialogProperties, FlagsReadBack) {
    CDialog d(nullptr);
    struct Case {
        int written, read;
    };
    for (Case c : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{5, 5}, Case{6, 6}}) {
        // A fresh dialog for each case keeps bits left by an earlier value out of the read-back.
        CDialog fresh(nullptr);
        fresh.setFileMustExist(c.written);
        EXPECT_EQ(fresh.FileMustExist(), c.read) << c.written;
    }
    // 3 clears what 1 set; 6 adds to what is there.
    d.setFileMustExist(1);
    d.setFileMustExist(3);
    EXPECT_EQ(d.FileMustExist(), 3);
    d.setFileMustExist(6);
    // The mask compares only the two prompt bits, whatever else the flags hold.
    EXPECT_EQ(d.flags() & (CDialog::CreatePrompt | CDialog::OverwritePrompt),
              CDialog::CreatePrompt | CDialog::OverwritePrompt);

    // Each mode reads back exactly as written, and 0 comes last so both properties end cleared.
    for (int mode : {1, 2, 0}) {
        d.setMultiSelect(mode);
        EXPECT_EQ(d.MultiSelect(), mode);
        d.setFileReadOnly(mode);
        EXPECT_EQ(d.FileReadOnly(), mode);
    }
    d.setFileMustBeWriteable(true);
    EXPECT_TRUE(d.FileMustBeWritable());
    d.setFileMustBeWriteable(false);
    EXPECT_FALSE(d.FileMustBeWritable());
}

TEST(CDialogProperties, ActionRunsOpenOrSave) {
    ScriptedChooser s;
    s.answer = chose({QStringLiteral("/a/b.c")});
    CDialog d(s.chooser());
    // Only 1 and 2 reach the chooser; 3 shows nothing, which the count of two requests confirms.
    d.Action(1);
    d.Action(2);
    d.Action(3);
    ASSERT_EQ(s.requests.size(), 2);
    EXPECT_EQ(s.requests[0].mode, FileDialogRequest::Open);
    EXPECT_EQ(s.requests[1].mode, FileDialogRequest::Save);
}

TEST(CDialogTargets, SaveAndLoadText) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    ScriptedChooser s;
    s.answer = chose({path});
    CDialog d(s.chooser());
    // The list overload of ShowSave writes the lines to the chosen file, and the list overload of
    // ShowOpen reads them back from the same scripted path.
    ASSERT_TRUE(d.ShowSave(QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    QStringList lines;
    ASSERT_TRUE(d.ShowOpen(lines));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    // Loading into a list puts the data-file filter into the request.
    EXPECT_TRUE(s.requests.last().nameFilters.contains(QStringLiteral("Data Files (*.dat *.lst)")));

    QFile::remove(path);
    // Once the file is removed, the load fails even though the dialog was accepted. It leaves the
    // target string untouched and raises an error.
    QString text = QStringLiteral("unchanged");
    EXPECT_FALSE(d.ShowOpen(text));
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    ASSERT_TRUE(d.raisedError().has_value());
}
