/*
 * A help viewer window, with buttons along the top, a search box and topic list on the left, and a
 * text browser for help pages on the right. openFile loads a HelpIndex for a program folder's help
 * file. showContext, showContents and the topic list turn index lookups into a page shown in the
 * browser. current_ tracks the location shown and follows navigation into other files. Links are
 * followed only to existing files under the help root.
 */
#include "dialogs/forms/helpwindow.h"

#include "dialogs/forms/accessiblerole.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace hv::dialogs {

namespace {

// Each list item carries its topic's context number and page, which openListed hands back to the
// index.
constexpr int ContextRole = Qt::UserRole;
constexpr int PageRole = Qt::UserRole + 1;

} // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmHelp"));
    setAccessibleRole(staticMetaObject, QAccessible::Window);
    setWindowTitle(QStringLiteral("Halvoran Help"));
    // Closing help, even when it is the last window open, does not quit the application.
    setAttribute(Qt::WA_QuitOnClose, false);

    cmdContents = new QPushButton(QStringLiteral("&Contents"), this);
    cmdContents->setObjectName(QStringLiteral("cmdContents"));
    cmdBack = new QPushButton(QStringLiteral("&Back"), this);
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdForward = new QPushButton(QStringLiteral("&Forward"), this);
    cmdForward->setObjectName(QStringLiteral("cmdForward"));
    cmdGlossary = new QPushButton(QStringLiteral("&Glossary"), this);
    cmdGlossary->setObjectName(QStringLiteral("cmdGlossary"));
    cmdClose = new QPushButton(QStringLiteral("C&lose"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Accessible names are the captions without their mnemonic ampersands.
    for (QPushButton* b : {cmdContents, cmdBack, cmdForward, cmdGlossary, cmdClose})
        b->setAccessibleName(b->text().remove(QLatin1Char('&')));

    auto* searchLabel = new QLabel(QStringLiteral("&Search for:"), this);
    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setAccessibleName(QStringLiteral("Search for"));
    txtSearch->setClearButtonEnabled(true);
    searchLabel->setBuddy(txtSearch);
    lstTopics = new QListWidget(this);
    lstTopics->setObjectName(QStringLiteral("lstTopics"));
    lstTopics->setAccessibleName(QStringLiteral("Topics"));
    txtTopic = new QTextBrowser(this);
    txtTopic->setObjectName(QStringLiteral("txtTopic"));
    txtTopic->setAccessibleName(QStringLiteral("Help topic"));
    txtTopic->setOpenExternalLinks(false);
    // Links are followed only to the help's own pages.
    txtTopic->setOpenLinks(false);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdContents, cmdBack, cmdForward, cmdGlossary})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdClose);

    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(searchLabel);
    sideLayout->addWidget(txtSearch);
    sideLayout->addWidget(lstTopics);
    auto* split = new QSplitter(this);
    split->addWidget(side);
    split->addWidget(txtTopic);
    // The topic pane takes three parts of any extra width for each part the side gets.
    split->setStretchFactor(1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split);
    resize(760, 520);

    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("closeKey"));
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(cmdContents, &QPushButton::clicked, this, &HelpWindow::showContents);
    connect(cmdGlossary, &QPushButton::clicked, this, [this] { showContext(GlossaryContext); });
    connect(cmdBack, &QPushButton::clicked, txtTopic, &QTextBrowser::backward);
    connect(cmdForward, &QPushButton::clicked, txtTopic, &QTextBrowser::forward);
    // Back and Forward are enabled only while the browser has history in that direction.
    connect(txtTopic, &QTextBrowser::backwardAvailable, cmdBack, &QPushButton::setEnabled);
    connect(txtTopic, &QTextBrowser::forwardAvailable, cmdForward, &QPushButton::setEnabled);
    // Navigating into another file resets current_ to that file with context -1 and the page's
    // title; moves within the same file keep it.
    connect(txtTopic, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        if (!url.isLocalFile() || url.toLocalFile() == current_.filePath)
            return;
        current_ = {url.toLocalFile(), url.fragment(), txtTopic->documentTitle(), -1};
    });
    connect(txtTopic, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // The link is resolved against the shown page and followed only if it lands on an existing
        // file under the help root. The trailing slash keeps a root such as /app/help/ from
        // matching /app/helpx/a.htm.
        const QUrl target = txtTopic->source().resolved(link);
        if (!target.isLocalFile() || !index_)
            return;
        const QString root = QDir::cleanPath(helpRoot(programFolder_)) + QLatin1Char('/');
        const QString path = QDir::cleanPath(target.toLocalFile());
        if (path.startsWith(root) && QFileInfo(path).isFile())
            txtTopic->setSource(target);
    });
    connect(txtSearch, &QLineEdit::textChanged, this, &HelpWindow::listTopics);
    // Return opens the first topic listed.
    connect(txtSearch, &QLineEdit::returnPressed, this, [this] {
        if (lstTopics->count() > 0) {
            lstTopics->setCurrentRow(0);
            openListed();
        }
    });
    connect(lstTopics, &QListWidget::itemActivated, this, &HelpWindow::openListed);
    cmdBack->setEnabled(false);
    cmdForward->setEnabled(false);
}

bool HelpWindow::openFile(const QString& programFolder, HelpFile file) {
    // The same folder and file already loaded are kept as they are, with their history and place.
    if (index_ && programFolder_ == programFolder && index_->file() == file)
        return true;
    programFolder_ = programFolder;
    auto loaded = HelpIndex::load(helpRoot(programFolder), file);
    current_ = {};
    // On failure the window holds no index, so the show calls do nothing until a file loads; the
    // error text is shown in the topic pane.
    if (!loaded) {
        index_.reset();
        txtTopic->clear();
        txtTopic->setPlainText(QStringLiteral("Help is not available.\n\n") + loaded.error().text);
        lstTopics->clear();
        return false;
    }
    index_ = std::move(*loaded);
    // History is cleared so Back cannot lead into the previous file's pages.
    txtTopic->clearHistory();
    listTopics();
    return true;
}

void HelpWindow::showLocation(const HelpLocation& location) {
    // A location that was not found clears current_ and shows a notice instead of a page.
    if (!location.found()) {
        current_ = {};
        txtTopic->setPlainText(QStringLiteral("This help topic is not installed."));
        return;
    }
    current_ = location;
    QUrl url = QUrl::fromLocalFile(location.filePath);
    if (!location.anchor.isEmpty())
        url.setFragment(location.anchor);
    txtTopic->setSource(url);
    if (!location.anchor.isEmpty())
        txtTopic->scrollToAnchor(location.anchor);
}

void HelpWindow::showContext(int context) {
    if (index_)
        showLocation(index_->locate(context));
}

void HelpWindow::showContents() {
    if (index_)
        showLocation(index_->contents());
}

void HelpWindow::showSearch(const QString& words) {
    // Empty words keep whatever is already in the box; the list is rebuilt either way.
    if (!words.isEmpty())
        txtSearch->setText(words);
    listTopics();
    txtSearch->setFocus(Qt::OtherFocusReason);
}

void HelpWindow::listTopics() {
    lstTopics->clear();
    if (!index_)
        return;
    const QString words = txtSearch->text().trimmed();
    QList<HelpTopic> topics;
    // With no words the list has one entry per page: the first titled topic of each page, in the
    // index's order, with untitled topics left out.
    if (words.isEmpty()) {
        QStringList seen;
        for (const HelpTopic& t : index_->topics()) {
            if (!t.title.isEmpty() && !seen.contains(t.page)) {
                seen.append(t.page);
                topics.append(t);
            }
        }
    } else {
        topics = index_->search(words);
    }
    for (const HelpTopic& t : topics) {
        auto* item = new QListWidgetItem(t.title, lstTopics);
        item->setData(ContextRole, t.context);
        item->setData(PageRole, t.page);
    }
}

void HelpWindow::openListed() {
    const QListWidgetItem* item = lstTopics->currentItem();
    if (!item || !index_)
        return;
    // The topic is rebuilt from the item's stored context and page and its shown title.
    showLocation(index_->locateTopic(
        {item->data(ContextRole).toInt(), item->data(PageRole).toString(), item->text()}));
}

} // namespace hv::dialogs
