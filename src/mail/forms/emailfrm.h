#pragma once

#include "dialogs/filedialogrequest.h"
#include "dialogs/messagebox.h"
#include "mail/forms/frmsendmail.h"
#include "mail/mailfile.h"
#include "session/forms/suitecontext.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <functional>

class QAction;
class QLabel;
class QSplitter;
class QTableWidget;
class QTextEdit;
class QToolButton;
class QTreeWidget;

namespace hv::mail {

// What the mail window asks of the desktop; tests give scripted ones.
struct MailWindowPorts {
    // An input box: the answer, or an empty text when cancelled.
    std::function<QString(const QString& prompt, const QString& title, const QString& proposal)>
        input;
    // The move dialog: the chosen folder, or an empty text when cancelled.
    std::function<QString(const QStringList& folders)> chooseFolder;
    // Shows the retrieval window modally; the mail file is released meanwhile.
    std::function<void()> checkMail;
    dialogs::FileChooser files;
    // Prints the text; false when the printer failed.
    std::function<bool(const QString& text)> print;
};

// The mail window: folders, the message list and the reading pane.
class EMailFrm : public QMainWindow {
    Q_OBJECT
public:
    EMailFrm(session::SuiteContext& context, MailFile file, MailWindowPorts ports,
             QWidget* parent = nullptr);
    ~EMailFrm() override;

    static constexpr int HelpContext = 1020;
    enum Button { GetMail, Compose, Delete, Reply, Forward, Move, Print, Add, Scrapbook, Exit };

    QWidget* p1;
    std::array<QToolButton*, 10> cmdMail{};
    QSplitter* V1;
    QLabel* lbFolders;
    QTreeWidget* FilesList;
    QTableWidget* grdContentsList;
    QTextEdit* txtLetter;
    QTimer Timer1;

    QString currentFolder() const { return folder_; }
    MailWindowPorts& ports() { return ports_; }
    // Lists a folder as a click on its node does.
    void listFolder(const QString& folder);

    void cmdMail_Click(int index);
    void newFolder();
    void deleteFolder();
    void saveInScrapbook();
    void saveAs();
    void copyText();
    void selectAllText();
    void sortBy(int column);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    ComposeRequest composeRequest(int button);
    void buildTree();
    void fillList(const QList<MessageRow>& rows);
    QList<int> selectedRows() const;
    QString rowId(int row) const;
    void showMessage(int row);
    void deleteMessages();
    void emptyTrash();
    void moveMessages();
    void printMessage();
    void addSender();
    void getMail();
    void updateBalloons();
    bool reopen();
    void say(const QString& text, const QString& help, const QString& line2 = {});
    bool ask(const QString& line1, const QString& line2, const QString& help);

    session::SuiteContext& context_;
    MailFile file_;
    MailWindowPorts ports_;
    QString folder_ = ReceivedFolder;
    int sortColumn_ = -1;
    bool trashEmptied_ = false;
    bool busy_ = false;
    QAction* balloons_ = nullptr;
};

// Registers the mail window and the compose window with the suite.
void installWindows(session::SuiteContext& context, ComposeHooks hooks);

} // namespace hv::mail
