/*
 * Wires the news reader into the suite's window registry. A NewsSuite object, parented to the
 * registry, owns the input box, session ports, threads and the NewsContext that every news window
 * shares. It fills the context's callbacks with Qt dialogs and the mail compose window.
 * installWindows then registers factories for the news window and for the article window, which is
 * built only from a loaded news window.
 */
#include "news/forms/install.h"

#include "dialogs/cdialog.h"
#include "dialogs/forms/qtfilechooser.h"
#include "mail/forms/frmsendmail.h"
#include "news/forms/frmmessage.h"
#include "news/forms/frmnews.h"
#include "news/newsworker.h"
#include "session/forms/windowregistry.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>

namespace hv::news {

namespace {

class QtInputBox final : public InputBox {
public:
    // Returns nullopt only when the dialog is cancelled; pressing OK on an empty field returns an
    // empty string, which callers must handle themselves.
    std::optional<QString> ask(const QString& prompt, const QString& title,
                               const QString& initial) override {
        bool ok = false;
        const QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                                   QLineEdit::Normal, initial, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    }
};

// The news reader's share of the program, alive as long as the window registry.
class NewsSuite : public QObject {
public:
    // The context binds input, ports and threads by reference. Members are initialised in
    // declaration order, and those three are declared before context, so they already exist when
    // it binds them. The four braces leave the callbacks empty until the body below fills them.
    NewsSuite(session::SuiteContext& suite)
        : QObject(&suite.windows), ports(suite.session), context{suite.session,
                                                                 suite.messages,
                                                                 suite.windows,
                                                                 suite.help,
                                                                 input,
                                                                 ports,
                                                                 threads,
                                                                 {},
                                                                 {},
                                                                 {},
                                                                 {}} {
        session::WindowRegistry& windows = suite.windows;
        session::Session& session = suite.session;
        // The server settings are rebuilt on each call, so later changes to the session are picked
        // up.
        context.server = [&session] { return sessionServer(session); };
        context.openCompose = [&windows](const ComposeRequest& r) {
            mail::ComposeRequest request;
            request.mode = r.mode;
            request.to = r.to;
            request.cc = r.cc;
            request.subject = r.subject;
            request.letter = r.letter;
            // The integer flag becomes true for any non-zero value.
            request.wrapLetter = r.wrapLetter != 0;
            // Quote takes the article the window shows.
            if (auto* article =
                    qobject_cast<frmMessage*>(windows.loaded(session::SuiteWindow::Message))) {
                // The quote is filled only when the loaded message window is a frmMessage;
                // otherwise the request goes out without a quote.
                request.quoteAuthor = article->lbFrom->text();
                request.quoteText = article->articleText();
            }
            mail::openCompose(windows, request);
        };
        context.saveFileName = [](const QString& title, const QString& folder) {
            dialogs::CDialog dialog(dialogs::desktopFileChooser());
            dialog.DialogTitle = title;
            dialog.InitDir = folder;
            // An empty name means the save dialog was cancelled.
            return dialog.ShowSave() ? dialog.FileName : QString();
        };
        context.choosePrinter = [](QPrinter& printer) {
            QPrintDialog dialog(&printer, QApplication::activeWindow());
            return dialog.exec() == QDialog::Accepted;
        };
    }

    QtInputBox input;
    SessionNewsPorts ports;
    NewsThreads threads;
    NewsContext context;
};

} // namespace

void installWindows(session::SuiteContext& suite) {
    auto* news = new NewsSuite(suite);
    session::WindowRegistry& windows = suite.windows;
    // Each load builds a new frmNews over the shared context, and the window deletes itself on
    // close.
    windows.registerWindow(session::SuiteWindow::News, [news] {
        auto* w = new frmNews(news->context);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
    // Without a loaded news window, the factory returns null; with one, the article comes from its
    // current grid row.
    windows.registerWindow(session::SuiteWindow::Message, [&windows]() -> QWidget* {
        auto* newsWindow = qobject_cast<frmNews*>(windows.loaded(session::SuiteWindow::News));
        return newsWindow ? newsWindow->makeMessageWindow() : nullptr;
    });
}

} // namespace hv::news
