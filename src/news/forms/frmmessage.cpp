#include "news/forms/frmmessage.h"

#include "dialogs/forms/help.h"
#include "news/newsfetch.h"
#include "news/newslog.h"
#include "session/forms/centerform.h"
#include "session/forms/frmabout.h"
#include "session/forms/windowregistry.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace hv::news {

frmMessage::frmMessage(NewsContext& context, const QString& group, const ArticleRow& row,
                       const QString& newsGroup, QWidget* parent)
    : QMainWindow(parent), context_(context), group_(group), row_(row), newsGroup_(newsGroup),
      worker_(context.threads) {
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(NewsCaption::article());
    setWindowIcon(session::suiteIcon());
    auto* central = new QWidget(this);
    setCentralWidget(central);
    cmdPostNew = newsButton(central, QStringLiteral("cmdPostNew"), QStringLiteral("Post New"));
    cmdReply = newsButton(central, QStringLiteral("cmdReply"), QStringLiteral("Reply"));
    cmdForward = newsButton(central, QStringLiteral("cmdForward"), QStringLiteral("Forward"));
    cmdSave = newsButton(central, QStringLiteral("cmdSave"), QStringLiteral("Save"));
    cmdPrint = newsButton(central, QStringLiteral("cmdPrint"), QStringLiteral("Print"));
    cmdExit = newsButton(central, QStringLiteral("cmdExit"), QStringLiteral("Exit"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdPostNew, cmdReply, cmdForward, cmdSave, cmdPrint, cmdExit})
        buttons->addWidget(b);
    auto* fields = new QGridLayout;
    auto field = [&](int at, const QString& caption, const char* name) {
        auto* l = new QLabel(caption, central);
        auto* v = new QLabel(central);
        v->setObjectName(QString::fromLatin1(name));
        v->setAccessibleName(QString(caption).remove(QLatin1Char(':')));
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setBuddy(v);
        fields->addWidget(l, at, 0);
        fields->addWidget(v, at, 1);
        return v;
    };
    lbFrom = field(0, QStringLiteral("From:"), "lbFrom");
    lbSubject = field(1, QStringLiteral("Subject:"), "lbSubject");
    lbDate = field(2, QStringLiteral("Date:"), "lbDate");
    txtNews = new QPlainTextEdit(central);
    txtNews->setObjectName(QStringLiteral("txtNews"));
    txtNews->setAccessibleName(QStringLiteral("Article"));
    txtNews->setReadOnly(true);
    txtNews->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(buttons);
    layout->addLayout(fields);
    layout->addWidget(txtNews, 1);

    connect(cmdPostNew, &QPushButton::clicked, this, &frmMessage::PostNew);
    connect(cmdReply, &QPushButton::clicked, this, &frmMessage::Reply);
    connect(cmdForward, &QPushButton::clicked, this, &frmMessage::Forward);
    connect(cmdPrint, &QPushButton::clicked, this, &frmMessage::Print);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    mSaveToScrapbook = file->addAction(QStringLiteral("&Save to Scapbook"), this,
                                       &frmMessage::SaveArticleToScrapbook);
    mSaveAs = file->addAction(QStringLiteral("Save &As"), this, &frmMessage::SaveAs);
    file->addAction(QStringLiteral("P&rint Setup"), this, [this] {
        QPrinter printer;
        if (context_.choosePrinter)
            context_.choosePrinter(printer);
    });
    file->addAction(QStringLiteral("&Print"), this, &frmMessage::Print);
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mCopy = edit->addAction(QStringLiteral("&Copy"), this,
                            [this] { QApplication::clipboard()->setText(text_); });
    mSelectAll = edit->addAction(QStringLiteral("Select &All"), this, &frmMessage::SelectAll);
    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    mBalloons = options->addAction(QStringLiteral("Balloons On/Off"));
    mBalloons->setCheckable(true);
    mBalloons->setChecked(true);
    connect(mBalloons, &QAction::triggered, this, [this] {
        context_.session.state.BalloonsOn = mBalloons->isChecked();
        setBalloons();
    });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    dialogs::installHelpMenu(help, context_.help, 1100, [this] { session::frmAbout(this).exec(); });
    dialogs::installHelpKey(this, context_.help, [] { return 1100; });
    connect(&context_.windows, &session::WindowRegistry::windowRegistered, this,
            &frmMessage::updateCompose);
    updateCompose();
    setBalloons();
    connect(&worker_, &NewsWorker::finished, this, [this](const Error& e, bool ok) {
        if (!ok)
            showNewsError(context_, e);
        session::showDefaultPointer();
    });
    resize(720, 560);
}

void frmMessage::updateCompose() {
    const bool compose = context_.windows.isRegistered(session::SuiteWindow::Compose);
    for (QPushButton* b : {cmdPostNew, cmdReply, cmdForward})
        b->setEnabled(compose);
}

void frmMessage::setBalloons() {
    const bool on = mBalloons->isChecked();
    const std::pair<QPushButton*, const char*> tips[] = {
        {cmdPostNew, "Click to send a message to any Newsgroup you select."},
        {cmdReply, "Click to send a response to a Newsgroup and/or the sender (E-Mail address) of "
                   "the News message you are currently viewing."},
        {cmdForward, "Click to send a copy of the News message you are currently viewing, to "
                     "someone\u2019s E-Mail address."},
        {cmdPrint, "Click to print the News message you are currently viewing."},
        {cmdSave, "Click to save the message you are currently viewing to a location on your hard "
                  "drive, in a folder that you select."},
        {cmdExit, "Click to return to the Halvoran News Main Screen."}};
    for (const auto& [button, tip] : tips)
        button->setToolTip(on ? QString::fromUtf8(tip) : QString());
}

void frmMessage::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        context_.session.state.CurrentWindow = 5;
        setBalloons();
    }
}

void frmMessage::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!started_) {
        started_ = true;
        QTimer::singleShot(5, this, &frmMessage::fetch);
    }
}

void frmMessage::fetch() {
    session::showHourglass();
    const QString group = group_;
    const qint64 number = row_.number;
    worker_.start(context_.server(),
                  [this, group, number](NntpClient& c, const NewsWorker::Report& report) {
                      auto article = std::make_shared<ArticleText>();
                      Status s = fetchArticle(c, group, number, *article);
                      if (s)
                          report.toOwner([this, article] {
                              lbFrom->setText(row_.from().toString());
                              lbSubject->setText(row_.subject().toString());
                              lbDate->setText(row_.date().toString());
                              text_ = articleDisplayText(article->takeBody(), group_,
                                                         context_.filter(), context_.ports);
                              txtNews->setPlainText(text_);
                              Q_EMIT articleShown();
                          });
                      return s;
                  });
}

bool frmMessage::composeAllowed() {
    if (!context_.hasEmailAccount()) {
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("You have not been assigned an E-Mail address "
                                                     "by the Administrator."),
                                      {}, {}, QStringLiteral("3000"));
        return false;
    }
    return context_.openCompose != nullptr;
}

void frmMessage::Reply() {
    if (!composeAllowed())
        return;
    if (isGroupBlocked(context_.filter(), group_)) {
        refuseRestrictedGroup(context_);
        return;
    }
    context_.openCompose(replyRequest(lbFrom->text(), group_, lbSubject->text()));
    hide();
}

void frmMessage::Forward() {
    if (!composeAllowed())
        return;
    context_.openCompose(forwardRequest(lbSubject->text(), text_));
    hide();
}

void frmMessage::PostNew() {
    if (!composeAllowed())
        return;
    if (isGroupBlocked(context_.filter(), newsGroup_)) {
        refuseRestrictedGroup(context_);
        return;
    }
    context_.openCompose(postRequest(newsGroup_));
    hide();
}

void frmMessage::Print() {
    QPrinter printer;
    if (!context_.choosePrinter || !context_.choosePrinter(printer))
        return;
    // The document lays the text out in lines and breaks pages between them.
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Courier New"), 10));
    doc.setPlainText(QStringLiteral("From: ") + lbFrom->text() + QStringLiteral("\nSubject: ") +
                     lbSubject->text() + QStringLiteral("\nDate: ") + lbDate->text() +
                     QStringLiteral("\n\n") + text_);
    doc.print(&printer);
    context_.messages.showMessage(dialogs::StyleOk,
                                  QStringLiteral("The message has been sent to the printer."), {},
                                  {}, QStringLiteral("3051"));
}

void frmMessage::SaveAs() {
    if (!context_.saveFileName)
        return;
    const QString path =
        context_.saveFileName(QStringLiteral("Save News Message As"), QStringLiteral("/"));
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text_.toUtf8()) < 0)
        context_.messages.showMessage(dialogs::StyleOk, QStringLiteral("75"), f.errorString(), {},
                                      QStringLiteral("2999"));
}

void frmMessage::SaveArticleToScrapbook() {
    for (;;) {
        const std::optional<QString> name = context_.input.ask(
            QStringLiteral("What would you like to call this  message ?"),
            QStringLiteral("Put in Scrapbook"), QStringLiteral("NewsArticle.txt"));
        if (!name || name->isEmpty())
            return;
        const Result<QString> saved =
            saveArticleToScrapbook(context_.userFilesFile(), *name, text_);
        if (saved.ok()) {
            context_.session.state.ScrapbookChanged = true;
            return;
        }
        if (saved.error().number == NameTakenError) {
            context_.messages.showMessage(dialogs::StyleOk,
                                          QStringLiteral("A file with that name already exsits."),
                                          QStringLiteral("Please selected another name"));
            continue;
        }
        context_.messages.showMessage(dialogs::StyleOk, QString::number(saved.error().number),
                                      saved.error().text, {}, QStringLiteral("2999"));
        return;
    }
}

void frmMessage::SelectAll() {
    if (txtNews->toPlainText().isEmpty()) {
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("There is no text to select."), {}, {},
                                      QStringLiteral("3033"));
        return;
    }
    txtNews->setFocus();
    txtNews->selectAll();
}

void frmMessage::closeEvent(QCloseEvent* event) {
    worker_.stop();
    QMainWindow::closeEvent(event);
    context_.windows.ShowWindow(context_.session.state.PreviousWindow);
}

} // namespace hv::news
