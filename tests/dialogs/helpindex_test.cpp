/*
 * Builds a small help folder in a temporary directory and checks how HelpIndex loads it, maps
 * context numbers to page paths and anchors, reports missing files and bad index lines, and
 * searches titles before page text. The fixture's SetUp writes every file again before each test,
 * so a test that deletes a page changes only its own copy. The ShippedHelp tests read the real
 * help folder named by HALVORAN_HELP_SOURCE. They check that each indexed topic reaches its own
 * page and anchor, and that each link between pages reaches an existing file and anchor.
 * htmlToPlainText is checked on its own.
 */
#include "dialogs/helpindex.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::dialogs;

namespace {

// Makes the parent folders first. A failed open is a fatal failure, but it returns only from this
// helper, so the caller carries on.
void writeFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Wraps a body in a minimal HTML document whose title element holds the given title.
QString page(const QString& title, const QString& body) {
    return QStringLiteral("<html><head><title>%1</title></head><body>%2</body></html>")
        .arg(title, body);
}

class HelpIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Each help file has its own subfolder under root, and HelpFile::Halvoran loads from
        // "halvoran".
        root = dir.filePath(QStringLiteral("help"));
        const QString f = root + QStringLiteral("/halvoran/");
        // Each index line is context, tab, page with an optional #anchor, tab, title. A line
        // starting with # is skipped. The entries are chosen as edge cases: 300 names a page that
        // is never written, 400 climbs out of the help folder, and 64000 is the highest topic.
        writeFile(f + QStringLiteral("index.txt"),
                  QStringLiteral("# topics\n"
                                 "0\tcontents.html\tContents\n"
                                 "100\tscreen.html\tThe screen\n"
                                 "200\tmessages.html#m200\tA message\n"
                                 "300\tgone.html\tA page that was never written\n"
                                 "400\t../../outside.html\tOutside\n"
                                 "64000\tglossary.html\tGlossary\n"));
        // contents.html is topic 0. It is written empty because it only has to exist: locate falls
        // back to it.
        writeFile(f + QStringLiteral("contents.html"), page(QStringLiteral("Contents"), {}));
        writeFile(f + QStringLiteral("screen.html"),
                  page(QStringLiteral("The screen"), QStringLiteral("<p>Eight buttons</p>")));
        // The anchor m200 named for context 200 in the index is placed here.
        writeFile(f + QStringLiteral("messages.html"),
                  page(QStringLiteral("Messages"), QStringLiteral("<a name=\"m200\"></a>Hello")));
        // The glossary has "screen" only in its body text and "&amp;" as an entity, which the
        // search test relies on.
        writeFile(f + QStringLiteral("glossary.html"),
                  page(QStringLiteral("Glossary"),
                       QStringLiteral("<dt>Monthly allowance</dt><dd>Hours &amp; minutes"
                                      " of the screen</dd>")));
        // The path "../../outside.html" seen from help/halvoran resolves to this file. Because the
        // file exists, context 400 is refused for lying outside the folder, not for being missing.
        writeFile(dir.filePath(QStringLiteral("outside.html")), page(QStringLiteral("x"), {}));
    }

    // Used for the expected paths, which the checks pass through QDir::cleanPath.
    QString file(const QString& name) const { return root + QStringLiteral("/halvoran/") + name; }

    QTemporaryDir dir;
    QString root;
};

} // namespace

// Case by case: 150 gets 100, the highest topic not above it, and 99999 gets 64000. When that
// topic's page is missing or lies outside the folder, the result is contents.html and not an
// earlier topic. For example, 350 finds 300, which has no page, and does not step down to 200.
TEST_F(HelpIndexTest, LocatesTopicsByContextNumber) {
    auto index = HelpIndex::load(root, HelpFile::Halvoran);
    ASSERT_TRUE(index.ok()) << index.error().text.toStdString();
    struct Case {
        int context;
        const char* page;
        const char* anchor;
    } cases[] = {
        {100, "screen.html", ""},       // its own page
        {150, "screen.html", ""},       // nearest lower
        {200, "messages.html", "m200"}, // with its anchor
        {50, "contents.html", ""},      // below every topic
        {300, "contents.html", ""},     // page file missing
        {350, "contents.html", ""},     // nearest lower has no page
        {400, "contents.html", ""},     // page outside the help folder
        {64000, "glossary.html", ""},   {99999, "glossary.html", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        const HelpLocation l = index->locate(c.context);
        // The expected path is compared in its cleaned form, with no "." or ".." parts.
        EXPECT_EQ(l.filePath, QDir::cleanPath(file(QLatin1String(c.page))));
        EXPECT_EQ(l.anchor, QLatin1String(c.anchor));
    }
}

// No hsetupw folder exists in this fixture, so loading it fails; the expected error number is 53.
TEST_F(HelpIndexTest, MissingFilesAndBadLines) {
    auto missing = HelpIndex::load(root, HelpFile::Hsetupw);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().number, 53);

    // parse takes the text directly, so no file is read. The context "ten" on the second line is
    // not a number, and the error names that line counting from 1.
    auto bad = HelpIndex::parse(root, root + QStringLiteral("/halvoran"),
                                QStringLiteral("0\tcontents.html\nten\tx.html\n"));
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().text.contains(QStringLiteral("Line 2")));

    // Without its contents page a help file leads nowhere, rather than to a wrong page.
    QFile::remove(file(QStringLiteral("contents.html")));
    auto index = HelpIndex::load(root, HelpFile::Halvoran);
    ASSERT_TRUE(index.ok());
    // Context 50 lies below every topic except 0, and page 0 is now gone, so locate finds nothing.
    // Context 100 still reaches its own page.
    EXPECT_FALSE(index->locate(50).found());
    EXPECT_TRUE(index->locate(100).found());
}

// Title matches come before body matches. "screen" finds "The screen" by its title and then the
// glossary by its text. Every word must match, in any letter case, so "allowance nowhere" finds
// nothing. A query of only spaces finds nothing, and "html" appears only in markup, so it finds
// nothing either.
TEST_F(HelpIndexTest, SearchesTitlesThenText) {
    auto index = HelpIndex::load(root, HelpFile::Halvoran);
    ASSERT_TRUE(index.ok());
    QStringList titles;
    for (const HelpTopic& t : index->search(QStringLiteral("screen")))
        titles.append(t.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("The screen"), QStringLiteral("Glossary")}));
    ASSERT_EQ(index->search(QStringLiteral("ALLOWANCE minutes")).size(), 1);
    EXPECT_TRUE(index->search(QStringLiteral("allowance nowhere")).isEmpty());
    EXPECT_TRUE(index->search(QStringLiteral("   ")).isEmpty());
    // Words in the markup are not text.
    EXPECT_TRUE(index->search(QStringLiteral("html")).isEmpty());
}

// The head's title and style are dropped. The newline between paragraphs becomes one space, and
// the entities decode, so "&lt;b&gt;" ends up as the literal text "<b>" and is not read as a tag.
TEST(HelpHtml, PlainText) {
    EXPECT_EQ(htmlToPlainText(
                  QStringLiteral("<html><head><title>T</title><style>p{}</style></head>"
                                 "<body><p>Fish &amp; chips</p>\n<p>&lt;b&gt;</p></body></html>")),
              QStringLiteral("Fish & chips <b>"));
}

// Every topic shipped must exist, with its anchor, and the screens built so far have topics.
TEST(ShippedHelp, EveryContextLeadsToItsOwnPage) {
    // HALVORAN_HELP_SOURCE is a macro set at build time and holds the source help folder.
    const QString root = QStringLiteral(HALVORAN_HELP_SOURCE);
    for (HelpFile f : {HelpFile::Halvoran, HelpFile::Admnhelp, HelpFile::Hsetupw}) {
        SCOPED_TRACE(helpFileFolder(f).toStdString());
        auto index = HelpIndex::load(root, f);
        ASSERT_TRUE(index.ok()) << index.error().text.toStdString();
        ASSERT_FALSE(index->topics().isEmpty());
        // The first topic must be context 0, since it is the page that unlocated contexts fall
        // back to.
        EXPECT_EQ(index->topics().first().context, 0);
        for (const HelpTopic& t : index->topics()) {
            SCOPED_TRACE(t.context);
            EXPECT_FALSE(t.title.isEmpty());
            const HelpLocation l = index->locate(t.context);
            ASSERT_TRUE(l.found());
            // A different context here means locate fell back, which happens when this topic's
            // page is missing.
            EXPECT_EQ(l.context, t.context) << "page missing: " << t.page.toStdString();
            // The anchor is found by searching the raw text for name="…", not by parsing the HTML.
            if (!l.anchor.isEmpty()) {
                QFile p(l.filePath);
                ASSERT_TRUE(p.open(QIODevice::ReadOnly));
                const QString html = QString::fromUtf8(p.readAll());
                EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(l.anchor)))
                    << "anchor missing: " << t.page.toStdString();
            }
        }
    }
    auto halvoran = HelpIndex::load(root, HelpFile::Halvoran);
    auto wizard = HelpIndex::load(root, HelpFile::Hsetupw);
    ASSERT_TRUE(halvoran.ok() && wizard.ok());
    // Each of these contexts must have an exact topic of its own, not just the nearest lower one.
    for (int context : {10, 20, 1065, 2999, 3000, 3001, 3002, 3003, 3004, 3005, 64000})
        EXPECT_EQ(halvoran->locate(context).context, context);
    for (int context : {10, 20, 40, 60, 70, 80})
        EXPECT_EQ(wizard->locate(context).context, context);
}

// Links between the shipped pages lead to pages that exist.
TEST(ShippedHelp, LinksLeadToExistingPages) {
    const QDir root(QStringLiteral(HALVORAN_HELP_SOURCE));
    // Group 1 is the file part of the link and group 3 is the anchor. An href of only "#x" leaves
    // group 1 empty, which means the same page.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)(#([^\"]*))?\""));
    // Each subfolder holds one help file's pages.
    for (const QString& sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(root.filePath(sub));
        for (const QString& name : folder.entryList({QStringLiteral("*.html")})) {
            QFile f(folder.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(f.readAll());
            for (auto it = href.globalMatch(html); it.hasNext();) {
                const auto m = it.next();
                // A relative link is resolved against the folder of the page that contains it.
                const QString target = m.captured(1).isEmpty() ? folder.filePath(name)
                                                               : folder.filePath(m.captured(1));
                SCOPED_TRACE(
                    (sub + QLatin1Char('/') + name + QStringLiteral(" -> ") + m.captured(0))
                        .toStdString());
                QFile t(target);
                // The open fails when the target page does not exist.
                ASSERT_TRUE(t.open(QIODevice::ReadOnly));
                if (!m.captured(3).isEmpty()) {
                    EXPECT_TRUE(QString::fromUtf8(t.readAll())
                                    .contains(QStringLiteral("name=\"%1\"").arg(m.captured(3))));
                }
            }
        }
    }
}
