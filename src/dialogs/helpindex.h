#pragma once

#include "core/error.h"

#include <QList>
#include <QString>

namespace hv::dialogs {

// The suite's three help files; each is a folder of HTML topics under the program folder's help/.
enum class HelpFile { Halvoran, Admnhelp, Hsetupw };

inline constexpr int GlossaryContext = 64000;

// The folder name of a help file: "halvoran", "admnhelp", "hsetupw".
QString helpFileFolder(HelpFile file);

// The help folder of a program folder.
QString helpRoot(const QString& programFolder);

struct HelpTopic {
    int context = 0;
    QString page; // relative to the help file's folder, may end in "#anchor"
    QString title;
};

// Where a context number leads: an existing page (and anchor) of the help file.
struct HelpLocation {
    QString filePath; // empty when not even the contents page exists
    QString anchor;
    QString title;
    int context = 0; // the context of the topic found
    bool found() const { return !filePath.isEmpty(); }
};

// The topics of one help file, read from its index.txt: one "context<TAB>page<TAB>title" a line,
// with blank lines and lines starting with "#" ignored. Context 0 is the contents page.
class HelpIndex {
public:
    static Result<HelpIndex> load(const QString& helpRootFolder, HelpFile file);
    // Builds an index from index text whose pages lie in folder (inside helpRootFolder).
    static Result<HelpIndex> parse(const QString& helpRootFolder, const QString& folder,
                                   const QString& indexText);

    HelpFile file() const { return file_; }
    const QList<HelpTopic>& topics() const { return topics_; }

    // The topic of a context number: its own page, else the nearest lower topic, else the
    // contents page; a topic whose page file is missing also leads to the contents page.
    HelpLocation locate(int context) const;
    HelpLocation contents() const;
    HelpLocation locateTopic(const HelpTopic& topic) const;

    // Topics whose title or page text holds every word (ignoring case); titles that match first.
    QList<HelpTopic> search(const QString& words) const;

    // The full path of a topic's page, or empty when it would lie outside the help folder.
    QString pagePath(const QString& page) const;

private:
    QString root_;
    QString folder_;
    HelpFile file_ = HelpFile::Halvoran;
    QList<HelpTopic> topics_; // ordered by context
};

// The plain text of an HTML page, for searching.
QString htmlToPlainText(const QString& html);

} // namespace hv::dialogs
