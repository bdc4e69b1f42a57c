/*
 * Reads a help file's index.txt into topics ordered by context number, resolves context numbers to
 * page files that exist under the help root, and searches topic titles and page text. load reads
 * the file and hands the text to parse, which keeps topics_ sorted with one topic per context.
 * locate and contents depend on that order, and they use locateTopic, which goes through pagePath
 * to keep every page inside root_; search also calls pagePath.
 */
#include "dialogs/helpindex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace hv::dialogs {

namespace {

// These are the codes in the returned Error when index.txt cannot be opened or a line is not a
// topic.
constexpr int FileNotFound = 53;
constexpr int BadFileFormat = 321;

QString readText(const QString& path, bool* ok = nullptr) {
    QFile f(path);
    const bool opened = f.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    // A page that cannot be opened reads as empty text, so search can match it only by its title.
    return opened ? QString::fromUtf8(f.readAll()) : QString();
}

QString withoutAnchor(const QString& page) {
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    return hash < 0 ? page : page.left(hash);
}

} // namespace

QString helpFileFolder(HelpFile file) {
    switch (file) {
    case HelpFile::Admnhelp:
        return QStringLiteral("admnhelp");
    case HelpFile::Hsetupw:
        return QStringLiteral("hsetupw");
    case HelpFile::Halvoran:
        // Halvoran, and any value outside the enum, ends up in the default folder.
        break;
    }
    return QStringLiteral("halvoran");
}

QString helpRoot(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("help"));
}

Result<HelpIndex> HelpIndex::load(const QString& helpRootFolder, HelpFile file) {
    const QString folder = QDir(helpRootFolder).filePath(helpFileFolder(file));
    bool ok = false;
    const QString text = readText(QDir(folder).filePath(QStringLiteral("index.txt")), &ok);
    if (!ok)
        return Error{
            FileNotFound,
            QStringLiteral("The help file %1 is not installed.").arg(helpFileFolder(file))};
    auto index = parse(helpRootFolder, folder, text);
    // file_ is set only on success; parse leaves it at its default.
    if (index)
        index->file_ = file;
    return index;
}

Result<HelpIndex> HelpIndex::parse(const QString& helpRootFolder, const QString& folder,
                                   const QString& indexText) {
    HelpIndex index;
    // Both paths are cleaned and made absolute so that pagePath's prefix test compares paths of
    // the same form.
    index.root_ = QDir::cleanPath(QDir(helpRootFolder).absolutePath());
    index.folder_ = QDir::cleanPath(QDir(folder).absolutePath());
    const QStringList lines = indexText.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // The comment test uses the trimmed line, so an indented "#" line is skipped too, while
        // the fields come from the untrimmed line.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        bool isNumber = false;
        const int context = fields.value(0).trimmed().toInt(&isNumber);
        // For example, "12<TAB>intro.html" gives context 12 with an empty title. "x<TAB>page",
        // "-1<TAB>page" or a line without a tab fails the whole index and reports its 1-based line
        // number.
        if (fields.size() < 2 || !isNumber || context < 0 || fields[1].trimmed().isEmpty())
            return Error{BadFileFormat,
                         QStringLiteral("Line %1 of the help index is not a topic.").arg(i + 1)};
        HelpTopic topic{context, fields[1].trimmed(), fields.value(2).trimmed()};
        // A later line for the same context replaces the earlier one.
        auto at = std::lower_bound(index.topics_.begin(), index.topics_.end(), context,
                                   [](const HelpTopic& t, int c) { return t.context < c; });
        // lower_bound finds where the context belongs, so topics_ stays sorted without a final
        // sort.
        if (at != index.topics_.end() && at->context == context)
            *at = topic;
        else
            index.topics_.insert(at, topic);
    }
    return index;
}

QString HelpIndex::pagePath(const QString& page) const {
    const QString file = withoutAnchor(page);
    // An anchor-only page such as "#top" leaves an empty file part and yields no path.
    if (file.isEmpty() || QDir::isAbsolutePath(file))
        return {};
    const QString path = QDir::cleanPath(QDir(folder_).absoluteFilePath(file));
    // Topics may share pages with the other help files, but never reach outside help/.
    if (!path.startsWith(root_ + QLatin1Char('/')))
        return {};
    return path;
}

HelpLocation HelpIndex::locateTopic(const HelpTopic& topic) const {
    const QString path = pagePath(topic.page);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    const qsizetype hash = topic.page.indexOf(QLatin1Char('#'));
    // The anchor is the part of the page string after its first "#".
    return {path, hash < 0 ? QString() : topic.page.mid(hash + 1), topic.title, topic.context};
}

HelpLocation HelpIndex::contents() const {
    if (!topics_.isEmpty() && topics_.first().context == 0) {
        if (HelpLocation l = locateTopic(topics_.first()); l.found())
            return l;
    }
    // This fallback runs when there is no usable context-0 topic. If contents.html is missing too,
    // the location is not found.
    return locateTopic({0, QStringLiteral("contents.html"), QStringLiteral("Contents")});
}

HelpLocation HelpIndex::locate(int context) const {
    // upper_bound finds the first topic above the context, so the topic before it is the exact or
    // nearest lower one. For example, with topics 0, 10 and 20, context 15 gives topic 10, and
    // context -5 gives the contents.
    auto after = std::upper_bound(topics_.begin(), topics_.end(), context,
                                  [](int c, const HelpTopic& t) { return c < t.context; });
    if (after == topics_.begin())
        return contents();
    if (HelpLocation l = locateTopic(*(after - 1)); l.found())
        return l;
    return contents();
}

QList<HelpTopic> HelpIndex::search(const QString& words) const {
    const QStringList wanted = words.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (wanted.isEmpty())
        return {};
    QList<HelpTopic> byTitle, byText;
    QStringList seen;
    QHash<QString, QString> pageText;
    for (const HelpTopic& topic : topics_) {
        // Each page string is tried once, by its first titled topic, so untitled topics never
        // appear in the results.
        if (seen.contains(topic.page) || topic.title.isEmpty())
            continue;
        seen.append(topic.page);
        const QString path = pagePath(topic.page);
        if (path.isEmpty())
            continue;
        // The cache is keyed by resolved path, so page strings that differ only by anchor read the
        // file once.
        if (!pageText.contains(path))
            pageText.insert(path, htmlToPlainText(readText(path)));
        const QString& text = pageText[path];
        bool inTitle = true, inAll = true;
        for (const QString& w : wanted) {
            const bool t = topic.title.contains(w, Qt::CaseInsensitive);
            inTitle = inTitle && t;
            // A word in the title also counts toward inAll, so a topic matches when each word is
            // in its title or its page text.
            inAll = inAll && (t || text.contains(w, Qt::CaseInsensitive));
        }
        if (inTitle)
            byTitle.append(topic);
        else if (inAll)
            byText.append(topic);
    }
    // Title matches come first, and each group stays in context order.
    return byTitle + byText;
}

QString htmlToPlainText(const QString& html) {
    // The back-reference makes each match end at the same kind of closing tag, so the head, style
    // and script blocks go with their content.
    static const QRegularExpression scripts(QStringLiteral("<(head|style|script)\\b.*?</\\1>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.remove(scripts);
    text.replace(tags, QStringLiteral(" "));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // &amp; is replaced last so that "&amp;lt;" becomes "&lt;" and not "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text.simplified();
}

} // namespace hv::dialogs
