#pragma once

#include "dialogs/filedialogrequest.h"
#include "mail/compose.h"
#include "mail/sendrequest.h"
#include "session/forms/suitecontext.h"

#include <QDateTime>
#include <QMainWindow>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPagedPaintDevice;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace hv::mail {

// The third answer of the zip question.
inline constexpr int AnswerCancel = 2;

// What the compose window asks of the desktop and of the rest of the suite; tests give
// scripted ones.
struct ComposePorts {
    // Shows the sending window modally; true when everything was accepted.
    SendFunction send;
    // Whether the letter may go out now: on a phone line when the line is up or the user had
    // it dialled, on a local network while the network is there (the user is told otherwise).
    std::function<bool()> askToDial;
    // The system's question box with Yes, No and Cancel: AnswerYes, AnswerNo or AnswerCancel.
    std::function<int(const QString& question)> askYesNoCancel;
    // An input box: the answer, or none when cancelled.
    std::function<std::optional<QString>(const QString& prompt, const QString& title,
                                         const QString& proposal)>
        input;
    dialogs::FileChooser files;
    // Prints the letter; false when nothing was printed (the printer dialog was cancelled).
    std::function<bool(const QString& text)> print;
    std::function<void()> printSetup;
    // The signature editor, modal; the signature is written back after it closes.
    std::function<void()> editSignature;
    std::function<QDateTime()> now;
    QString supportAddress = DefaultSupportAddress;
};

// The compose window: a letter or an article, with its addresses and attachments.
class frmSendMail : public QMainWindow {
    Q_OBJECT
public:
    frmSendMail(session::SuiteContext& context, ComposePorts ports, QWidget* parent = nullptr);
    ~frmSendMail() override;

    static constexpr int HelpContext = 1000;
    enum Button { Send, Quote, Spelling, Attach, Print, Add, Scrapbook, Exit };

    QWidget* PT;
    std::array<QToolButton*, 8> cmdMail{};
    QPushButton* cmdTo;
    QPushButton* cmdCC;
    QLabel* lbPostTo;
    QLabel* Label2;
    QPushButton* cmdAtt;
    QLineEdit* txtTo;
    QLineEdit* txtCC;
    QLineEdit* txtSubject;
    QLineEdit* txtAttachedFiles;
    QPlainTextEdit* txtLetter;
    QAction* mQuote = nullptr;
    QAction* mSpelling = nullptr;
    QAction* mBalloons = nullptr;

    // Fills the window as an opener does; every field not given is emptied.
    void apply(const ComposeRequest& request);
    int composeMode() const { return mode_; }
    bool wrapLetter() const { return wrap_; }
    ComposePorts& ports() { return ports_; }

    void cmdMail_Click(int index);
    void attachFile();
    void saveInScrapbook();
    void saveAs();
    void copyText();
    void pasteText();
    void selectAllText();
    void emailBrindell();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void sendLetter();
    void quote();
    void printLetter();
    void addAddress();
    void openScrapbook();
    void updateBalloons();
    void setLetterTabOnly(bool letterOnly);
    void say(const QString& text, const QString& help, const QString& line2 = {});

    session::SuiteContext& context_;
    ComposePorts ports_;
    int mode_ = 1;
    bool wrap_ = true;
    bool quoteOff_ = false;
    QString quoteAuthor_;
    QString quoteText_;
    QWidget* V1 = nullptr;
};

// What the program gives the compose window from outside the mail client.
struct ComposeHooks {
    // The sending window; until one is given, Send says that sending is not available.
    SendFunction send;
    // Whether the letter may go out now (the dial question on a phone line); the session's own
    // when not given.
    std::function<bool()> askToDial;
};

// Registers the compose window (window 4).
void installCompose(session::SuiteContext& context, ComposeHooks hooks);

// Prints the letter in Courier New 10, page by page.
void printLetter(QPagedPaintDevice& device, const QString& text);

// Loads the compose window fresh with the request and shows it; false when there is none.
bool openCompose(session::WindowRegistry& windows, const ComposeRequest& request);

} // namespace hv::mail
