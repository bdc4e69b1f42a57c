/*
 * Provides the compose window for a mail or news letter. A strip of eight buttons, indexed in the
 * same order as Captions, and most menu items all route through cmdMail_Click. apply loads the
 * mode, fields and quote data from a ComposeRequest. Operations outside the window go through
 * function members of ComposePorts, each tested before it is called. sendLetter checks the letter,
 * may zip the attachments, may ask to dial, then sends and closes only on success. The window
 * deletes itself on close, and closeEvent brings up the session's current window.
 */
#include "mail/forms/frmsendmail.h"
#include "mail/forms/formparts.h"

#include "dialogs/cdialog.h"
#include "dialogs/forms/help.h"
#include "mail/scrapbookaddress.h"
#include "scrapbook/forms/scrapbookwindows.h"
#include "session/forms/centerform.h"
#include "session/forms/frmabout.h"
#include "session/forms/windowregistry.h"
#include "store/travellog.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcMail)

namespace hv::mail {

namespace {

// The button strip is built from this array, and updateBalloons indexes Tips by the same index.
// Both arrays must therefore keep the button order and hold eight entries each.
const char* const Captions[] = {"Send",  "Quote", "Spelling",  "Attach",
                                "Print", "Add",   "Scrapbook", "Exit"};

const char* const Tips[] = {
    "Click to send your E-Mail message.",
    "Click if you are replying to or forwarding an E-Mail message and want the original text to "
    "be included in the message.",
    "Click to check the spelling of your E-Mail message.  Note: Halvoran will ask to check the "
    "spelling of E-Mail messages before they are sent.",
    "Click to attach a file that you have selected from your computer to an E-Mail message.",
    "Click to print the E-Mail message before sending.",
    "Click to add the address (of the E-Mail recipient you are sending a message to) to the "
    "Address List in the Scrapbook for future use.",
    "Click to go to the Scrapbook.",
    "Click to return to the E-Mail Main Screen without sending your E-Mail message.",
};

// Used as the maximum length of every single-line field made by lineEdit.
constexpr int FieldLimit = 1000;
const QString NothingToSave = QStringLiteral("There is no text to save.");

// Holds the hourglass for one command, whichever way it ends.
struct Hourglass {
    Hourglass() { session::showHourglass(); }
    ~Hourglass() { session::showDefaultPointer(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

QLineEdit* lineEdit(QWidget* parent, const QString& name, const QString& accessible) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(accessible);
    e->setMaxLength(FieldLimit);
    return e;
}

QPushButton* fieldButton(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Turns off auto-default for the field buttons, so none of them is picked as the default
    // button for Enter.
    b->setAutoDefault(false);
    return b;
}

} // namespace

frmSendMail::frmSendMail(session::SuiteContext& context, ComposePorts ports, QWidget* parent)
    : QMainWindow(parent), context_(context), ports_(std::move(ports)) {
    setObjectName(QStringLiteral("frmSendMail"));
    setWindowTitle(QStringLiteral("Brindell's Halvoran 3.0 - [Send E-Mail]"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(session::suiteIcon());

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    PT = new QWidget(central);
    PT->setObjectName(QStringLiteral("PT"));
    // fillButtonStrip hands back the created buttons, and each button's click calls cmdMail_Click
    // with its index.
    const auto buttons = fillButtonStrip(PT, QStringLiteral("cmdMail"), Captions,
                                         [this](int i) { cmdMail_Click(i); });
    std::copy(buttons.begin(), buttons.end(), cmdMail.begin());
    layout->addWidget(PT);

    auto* fields = new QFormLayout;
    cmdTo = fieldButton(central, QStringLiteral("cmdTo"), QStringLiteral("&To:"));
    txtTo = lineEdit(central, QStringLiteral("txtTo"), QStringLiteral("To"));
    fields->addRow(cmdTo, txtTo);
    // One label cell holds both the CC button and the Post To label. apply shows only one of them,
    // depending on whether the mode is news.
    auto* ccLabel = new QWidget(central);
    auto* ccLayout = new QHBoxLayout(ccLabel);
    ccLayout->setContentsMargins(0, 0, 0, 0);
    cmdCC = fieldButton(ccLabel, QStringLiteral("cmdCC"), QStringLiteral("&CC:"));
    lbPostTo = new QLabel(QStringLiteral("Post To:"), ccLabel);
    lbPostTo->setObjectName(QStringLiteral("lbPostTo"));
    ccLayout->addWidget(cmdCC);
    ccLayout->addWidget(lbPostTo);
    txtCC = lineEdit(central, QStringLiteral("txtCC"), QStringLiteral("CC"));
    lbPostTo->setBuddy(txtCC);
    fields->addRow(ccLabel, txtCC);
    Label2 = new QLabel(QStringLiteral("Subject"), central);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtSubject = lineEdit(central, QStringLiteral("txtSubject"), QStringLiteral("Subject"));
    Label2->setBuddy(txtSubject);
    fields->addRow(Label2, txtSubject);
    cmdAtt = fieldButton(central, QStringLiteral("cmdAtt"), QStringLiteral("Attach"));
    // The toolbar's Attach has the same caption; the screen reader tells them apart.
    cmdAtt->setAccessibleName(QStringLiteral("Attach a file"));
    txtAttachedFiles =
        lineEdit(central, QStringLiteral("txtAttachedFiles"), QStringLiteral("Attached files"));
    txtAttachedFiles->setReadOnly(true);
    // The filter lets Backspace clear the read-only attachment list.
    txtAttachedFiles->installEventFilter(this);
    fields->addRow(cmdAtt, txtAttachedFiles);
    layout->addLayout(fields);

    V1 = new QWidget(central);
    V1->setObjectName(QStringLiteral("V1"));
    auto* letterLayout = new QVBoxLayout(V1);
    letterLayout->setContentsMargins(0, 0, 0, 0);
    txtLetter = new QPlainTextEdit(V1);
    txtLetter->setObjectName(QStringLiteral("txtLetter"));
    txtLetter->setAccessibleName(QStringLiteral("Letter"));
    txtLetter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtLetter->setFont(QFont(QStringLiteral("Courier New"), 10));
    // Tab types a tab into the letter; the other controls are reached by the mouse or their
    // access keys while the letter has the focus.
    txtLetter->setTabChangesFocus(false);
    // The filter watches focus going into and out of the letter to change the tab chain.
    txtLetter->installEventFilter(this);
    letterLayout->addWidget(txtLetter);
    layout->addWidget(V1, 1);
    setCentralWidget(central);

    connect(cmdTo, &QPushButton::clicked, this, &frmSendMail::openScrapbook);
    connect(cmdCC, &QPushButton::clicked, this, &frmSendMail::openScrapbook);
    connect(cmdAtt, &QPushButton::clicked, this, &frmSendMail::attachFile);

    buildMenus();
    dialogs::installHelpKey(this, context_.help, [] { return HelpContext; });
    // Escape takes the Exit path, which closes the window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { cmdMail_Click(Exit); });
    // The Scrapbook button is enabled only when a Scrapbook window is registered. To and CC follow
    // it because both open the scrapbook.
    cmdMail[Scrapbook]->setEnabled(context_.windows.isRegistered(session::SuiteWindow::Scrapbook));
    cmdTo->setEnabled(cmdMail[Scrapbook]->isEnabled());
    cmdCC->setEnabled(cmdMail[Scrapbook]->isEnabled());
    // Must run after buildMenus, because apply enables or disables mQuote. The empty request
    // clears every field and sets the quote state.
    apply({});

    // Centred across; at the top on the narrowest screens of old.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(area.width() * 3 / 4, area.height() * 3 / 4);
        // For an available area of 1024 by 768, the window becomes 768 by 576 and is placed at
        // left 128, top 96. For an area 640 wide, the top edge is used instead of centring
        // vertically.
        const int top =
            area.width() == 640 ? area.top() : area.top() + (area.height() - height()) / 2;
        move(area.left() + (area.width() - width()) / 2, top);
    }
}

frmSendMail::~frmSendMail() = default;

void frmSendMail::buildMenus() {
    // Returns the new action so callers can keep it or enable and disable it.
    auto add = [](QMenu* menu, const QString& text, QObject* context, auto slot) {
        QAction* a = menu->addAction(text);
        connect(a, &QAction::triggered, context, slot);
        return a;
    };
    // Builds a closure for one button index, so a menu item runs the same code as the matching
    // button.
    auto click = [this](int i) { return [this, i] { cmdMail_Click(i); }; };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("S&ave in Scrapbook"), this, [this] { saveInScrapbook(); });
    add(file, QStringLiteral("Save &As"), this, [this] { saveAs(); });
    add(file, QStringLiteral("Print &Setup"), this, [this] {
        if (ports_.printSetup)
            ports_.printSetup();
    });
    add(file, QStringLiteral("&Print"), this, [] {});
    file->addSeparator();
    add(file, QStringLiteral("E&xit Compose"), this, click(Exit));
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("&Copy"), this, [this] { copyText(); });
    add(edit, QStringLiteral("&Paste"), this, [this] { pasteText(); });
    add(edit, QStringLiteral("Select All"), this, [this] { selectAllText(); });
    QMenu* message = menuBar()->addMenu(QStringLiteral("&Message"));
    add(message, QStringLiteral("&Send"), this, click(Send));
    add(message, QStringLiteral("&Edit Signature"), this, [this] {
        if (ports_.editSignature)
            ports_.editSignature();
    });
    // The menu item follows the Quote button's enabled state, which apply sets together with
    // mQuote.
    mQuote = add(message, QStringLiteral("&Quote"), this, [this] {
        if (cmdMail[Quote]->isEnabled())
            quote();
    });
    mSpelling = add(message, QStringLiteral("S&pelling"), this, [] {});
    add(message, QStringLiteral("&Attach"), this, [this] { attachFile(); });
    QMenu* go = menuBar()->addMenu(QStringLiteral("&Go"));
    add(go, QStringLiteral("&Scrapbook"), this, [this] {
        context_.windows.open(session::SuiteWindow::Scrapbook);
    })->setEnabled(context_.windows.isRegistered(session::SuiteWindow::Scrapbook));
    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    // Flips the session-wide balloon setting, then updates the check mark and the tooltips.
    mBalloons = add(options, QStringLiteral("&Balloons On/Off"), this, [this] {
        context_.session.state.BalloonsOn = !context_.session.state.BalloonsOn;
        updateBalloons();
    });
    mBalloons->setCheckable(true);
    add(options, QStringLiteral("&E-Mail Brindell"), this, [this] { emailBrindell(); });
    dialogs::HelpMenuOptions help;
    help.thisScreenCaption = QStringLiteral("This &Screen");
    help.context = [] { return HelpContext; };
    help.showAbout = [this] { session::frmAbout(this).exec(); };
    dialogs::installHelpMenu(menuBar()->addMenu(QStringLiteral("&Help")), context_.help, help);
}

void frmSendMail::apply(const ComposeRequest& request) {
    // The quote author, quote text and the quote-off flag are kept for quote, and the wrap flag is
    // passed on in the send request.
    mode_ = request.mode;
    wrap_ = request.wrapLetter;
    quoteOff_ = request.quoteOff;
    quoteAuthor_ = request.quoteAuthor;
    quoteText_ = request.quoteText;
    txtTo->setText(request.to);
    txtCC->setText(request.cc);
    txtSubject->setText(request.subject);
    // Attachments never carry over from an earlier request.
    txtAttachedFiles->clear();
    txtLetter->setPlainText(request.letter);
    const bool news = isNewsMode(mode_);
    cmdCC->setVisible(!news);
    lbPostTo->setVisible(news);
    txtCC->setAccessibleName(news ? QStringLiteral("Post To") : QStringLiteral("CC"));
    const int previous = context_.session.state.PreviousWindow;
    // Quoting is offered only when quoting is not switched off and PreviousWindow is one of the
    // three values that quote also checks.
    const bool canQuote = !quoteOff_ && (previous == 1 || previous == 3 || previous == 4);
    cmdMail[Quote]->setEnabled(canQuote);
    mQuote->setEnabled(canQuote);
}

void frmSendMail::updateBalloons() {
    const bool on = context_.session.state.BalloonsOn;
    mBalloons->setChecked(on);
    for (int i = 0; i < 8; ++i)
        cmdMail[size_t(i)]->setToolTip(on ? QLatin1String(Tips[i]) : QString());
}

// The arguments come in a different order from showMessage's: line2 becomes the second line and
// help the last argument.
void frmSendMail::say(const QString& text, const QString& help, const QString& line2) {
    context_.messages.showMessage(dialogs::StyleOk, text, line2, {}, help);
}

void frmSendMail::cmdMail_Click(int index) {
    // Spelling has no case here and falls to default, so its button does nothing.
    switch (index) {
    case Send:
        sendLetter();
        break;
    case Quote:
        quote();
        break;
    case Attach:
        attachFile();
        break;
    case Print:
        printLetter();
        break;
    case Add:
        addAddress();
        break;
    case Scrapbook:
        openScrapbook();
        break;
    case Exit:
        close();
        break;
    default:
        break;
    }
}

void frmSendMail::sendLetter() {
    Hourglass hourglass;
    session::Session& s = context_.session;
    const QString enforce = s.CurrentUser.EnforceRatings.trimmed();
    // Ratings count as enforced when the trimmed value is either "1" or "-1".
    const bool enforced = enforce == QLatin1String("1") || enforce == QLatin1String("-1");
    const SendCheck check =
        checkSend(mode_, txtTo->text(), txtCC->text(), txtSubject->text(), txtLetter->toPlainText(),
                  enforced, !s.filter.BlockedWords.isEmpty(), s.engine.get());
    // checkSend decides whether the letter is refused and what subject to use.
    switch (check.refusal) {
    case SendRefusal::Unsuitable: {
        // The log time comes from the ports_.now port when it is set, otherwise from the clock.
        const QDateTime now = ports_.now ? ports_.now() : QDateTime::currentDateTime();
        // A failed log write only produces a warning; the user still sees the refusal.
        if (Status logged = store::AppendTravelLog(s.layout.userFile(s.CurrentUser.Number),
                                                   unsuitableMailLine(txtTo->text(), now));
            !logged)
            qCWarning(lcMail) << "travel log not written:" << logged.error().display();
        say(UnsuitableMessage, QStringLiteral("3053"));
        return;
    }
    case SendRefusal::NoAddress:
        say(NoAddressMessage, QStringLiteral("3054"));
        return;
    case SendRefusal::None:
        break;
    }
    // The field takes the subject that checkSend returned, so the request built below sends that
    // subject.
    txtSubject->setText(check.subject);

    const QString list = txtAttachedFiles->text();
    // The zip question is asked only in mail mode, when asksToZip says the attachment list calls
    // for it.
    if (!isNewsMode(mode_) && asksToZip(list)) {
        // Without an askYesNoCancel port, the answer counts as No and the files stay as they are.
        const int answer =
            ports_.askYesNoCancel ? ports_.askYesNoCancel(ZipQuestion) : dialogs::AnswerNo;
        if (answer == AnswerCancel)
            return;
        if (answer == dialogs::AnswerYes) {
            QString typed;
            // A name is asked for only when the list contains a closing and an opening quote
            // separated by a space. A cancelled prompt gives an empty name.
            if (list.contains(QStringLiteral("\" \"")) && ports_.input)
                typed = ports_.input(ZipNamePrompt, {}, {}).value_or(QString());
            auto zipped = zipAttachments(s.layout.userTmpFolder(s.CurrentUser.Number), list, typed);
            if (!zipped) {
                say(QString::number(zipped.error().number), QStringLiteral("2999"),
                    zipped.error().text);
                return;
            }
            // On success, the zipped result replaces the attachment list.
            txtAttachedFiles->setText(*zipped);
        }
    }

    // If the dial port exists and returns false, sending stops with the letter left in place.
    if (ports_.askToDial && !ports_.askToDial())
        return;

    SendRequest request;
    request.composeMode = mode_;
    request.wrapLetter = wrap_;
    request.to = txtTo->text();
    request.cc = txtCC->text();
    request.subject = txtSubject->text();
    request.letter = txtLetter->toPlainText();
    request.attachedFiles = txtAttachedFiles->text();
    // Without a send port, nothing is sent and the window stays open.
    if (!ports_.send)
        return;
    // The pointer is reset before the send port runs, and the Hourglass destructor resets it again
    // on return.
    session::showDefaultPointer();
    const bool sent = ports_.send(this, request);
    // The sending window has reported what failed; the letter stays for another try.
    if (sent)
        close();
}

void frmSendMail::quote() {
    // The wrap flag is cleared whenever quote is called, whether or not text is quoted.
    wrap_ = false;
    const int previous = context_.session.state.PreviousWindow;
    if (previous == 1 || previous == 3 || previous == 4) {
        // The letter is rebuilt from its current text, the quote author and the quote text
        // converted by withCrLf.
        txtLetter->setPlainText(
            quotedLetter(txtLetter->toPlainText(), quoteAuthor_, withCrLf(quoteText_)));
    }
    txtLetter->setFocus();
}

void frmSendMail::attachFile() {
    // The dialog gets its file access from the ports_.files port and starts at the root folder.
    dialogs::CDialog dialog(ports_.files);
    dialog.InitDir = QStringLiteral("/");
    dialog.FileName.clear();
    if (!dialog.ShowOpen() || dialog.FileName.isEmpty())
        return;
    // appendAttachment adds the chosen file to the existing attachment list instead of replacing
    // it.
    txtAttachedFiles->setText(appendAttachment(txtAttachedFiles->text(), dialog.FileName));
}

void frmSendMail::printLetter() {
    const QString text = txtLetter->toPlainText();
    if (text.isEmpty()) {
        say(QStringLiteral("There is no text to print."), QStringLiteral("3052"));
        return;
    }
    // The confirmation appears only when a print port exists and reports success.
    if (ports_.print && ports_.print(text))
        say(QStringLiteral("The message has been sent to the printer."), QStringLiteral("3051"));
}

void frmSendMail::addAddress() {
    const QString to = txtTo->text();
    if (to.isEmpty()) {
        say(QStringLiteral("Ther is no address to add to the scrapbook."), QStringLiteral("3050"));
        return;
    }
    QString name;
    // The name is optional: a No answer, a missing input port or a cancelled prompt all leave it
    // empty.
    if (context_.messages.showMessage(
            dialogs::StyleYesNo, QStringLiteral("There is no name associated with this address,"),
            QStringLiteral("would you like to add one now?"), {},
            QStringLiteral("3036")) == dialogs::AnswerYes &&
        ports_.input)
        name = ports_
                   .input(QStringLiteral("Enter then name for the address,\r"),
                          QStringLiteral("Add Name"), {})
                   .value_or(QString());
    session::Session& s = context_.session;
    // A loaded scrapbook keeps its lists in memory and writes them at the exit: it must get
    // the row itself, or its save would drop it.
    if (!scrapbook::addEmailAddress(context_.windows, name, to)) {
        if (Status st = addScrapbookAddress(s.layout.userFile(s.CurrentUser.Number), name, to);
            !st) {
            say(QString::number(st.error().number), QStringLiteral("2999"), st.error().text);
            return;
        }
    }
    s.state.ScrapbookChanged = true;
    say(QStringLiteral("Address added to the Scrapbook."), QStringLiteral("3037"));
}

void frmSendMail::openScrapbook() {
    // The scrapbook gets both address fields, so it can write the chosen addresses into them.
    scrapbook::openFromCompose(context_.windows, txtTo, txtCC);
}

void frmSendMail::saveInScrapbook() {
    const QString letter = txtLetter->toPlainText();
    if (letter.isEmpty()) {
        say(NothingToSave, QStringLiteral("3032"));
        return;
    }
    if (!ports_.input)
        return;
    const session::Session& s = context_.session;
    // The loop ends on an empty or cancelled name, on a successful save, or on any error other
    // than NameTakenError. A taken name shows a notice and asks again, with the same default name.
    for (;;) {
        const QString name =
            ports_
                .input(QStringLiteral("What would you like to call this email message ?"),
                       QStringLiteral("Put in Scrapbook"), QStringLiteral("Message.txt"))
                .value_or(QString());
        if (name.isEmpty())
            return;
        auto saved =
            saveLetterToScrapbook(s.layout.userFilesFile(s.CurrentUser.Number), name, letter);
        if (saved)
            return;
        if (saved.error().number != NameTakenError) {
            say(QString::number(saved.error().number), QStringLiteral("2999"), saved.error().text);
            return;
        }
        say(QStringLiteral("A file with that name already exsits."), QStringLiteral("3036"),
            QStringLiteral("Please selected another name"));
    }
}

void frmSendMail::saveAs() {
    const QString letter = txtLetter->toPlainText();
    if (letter.isEmpty()) {
        say(NothingToSave, QStringLiteral("3032"));
        return;
    }
    dialogs::CDialog dialog(ports_.files);
    dialog.InitDir = QStringLiteral("/");
    dialog.DialogTitle = QStringLiteral("Save E-Mail Message As");
    if (!dialog.ShowSave() || dialog.FileName.isEmpty())
        return;
    // The letter is written as UTF-8 and replaces any existing file contents. A failure to open,
    // write or flush shows the file's error text.
    QFile f(dialog.FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(letter.toUtf8()) < 0 ||
        !f.flush())
        say(f.errorString(), QStringLiteral("2999"));
}

void frmSendMail::copyText() {
    QString selected = txtLetter->textCursor().selectedText();
    // selectedText marks line breaks as U+2029, so these are turned back into newlines. With no
    // selection, the clipboard is set to an empty string.
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QApplication::clipboard()->setText(selected);
}

void frmSendMail::pasteText() {
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    // The text is inserted at the selection start without removing the selection. The caret then
    // goes back to where the paste began: pasting "abc" at position 5 fills positions 5 to 7 and
    // leaves the caret at 5.
    const int caret = txtLetter->textCursor().selectionStart();
    QTextCursor insert(txtLetter->document());
    insert.setPosition(caret);
    insert.insertText(text);
    QTextCursor back(txtLetter->document());
    back.setPosition(caret);
    txtLetter->setTextCursor(back);
}

void frmSendMail::selectAllText() {
    if (txtLetter->toPlainText().isEmpty()) {
        say(QStringLiteral("There is no text to select."), QStringLiteral("3033"));
        return;
    }
    txtLetter->setFocus();
    txtLetter->selectAll();
}

void frmSendMail::emailBrindell() {
    // appendAddress adds ports_.supportAddress to whatever To already holds.
    txtTo->setText(appendAddress(txtTo->text(), ports_.supportAddress));
}

bool frmSendMail::eventFilter(QObject* watched, QEvent* event) {
    // Backspace clears the whole attachment list, and returning true keeps the key from reaching
    // the read-only field.
    if (watched == txtAttachedFiles && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
        txtAttachedFiles->clear();
        return true;
    }
    if (watched == txtLetter && event->type() == QEvent::FocusIn)
        setLetterTabOnly(true);
    if (watched == txtLetter && event->type() == QEvent::FocusOut)
        setLetterTabOnly(false);
    return QMainWindow::eventFilter(watched, event);
}

void frmSendMail::setLetterTabOnly(bool letterOnly) {
    // Out of the tab chain but still clickable, so Tab stays in the letter as a character.
    const Qt::FocusPolicy policy = letterOnly ? Qt::ClickFocus : Qt::StrongFocus;
    // When the letter loses focus, these widgets get StrongFocus again, which puts them back in
    // the tab chain.
    for (QWidget* w : std::initializer_list<QWidget*>{txtTo, txtCC, txtSubject, txtAttachedFiles,
                                                      cmdTo, cmdCC, cmdAtt})
        w->setFocusPolicy(policy);
}

void frmSendMail::showEvent(QShowEvent* event) {
    // Tooltips are refreshed on every show, because the balloon setting is shared session state.
    updateBalloons();
    // The spelling check is not offered.
    cmdMail[Spelling]->setEnabled(false);
    mSpelling->setEnabled(false);
    session::showDefaultPointer();
    QMainWindow::showEvent(event);
}

void frmSendMail::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // Runs on every close event, after the base handling, and brings up the window held in the
    // session's CurrentWindow.
    context_.windows.ShowWindow(context_.session.state.CurrentWindow);
}

} // namespace hv::mail
