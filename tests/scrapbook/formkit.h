#pragma once

// A logged-on user 3 in a program folder of real files, with the scrapbook's ports answered by
// the test.

#include "scrapbook/forms/frmscapbook.h"
#include "scrapbook/forms/scrapbookports.h"

#include "platform/launcher.h"
#include "session/forms/windowregistry.h"
#include "session/session.h"
#include "support/scriptedmessagebox.h"
#include "support/suiteports.h"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

using hv::testsupport::PlainLog;

struct FakeLauncher : hv::platform::Launcher {
    QList<QStringList> started; // program, then arguments
    bool start(const QString& program, const QStringList& arguments) override {
        started << (QStringList{program} + arguments);
        return true;
    }
};

struct ScrapbookFixture {
    QTemporaryDir dir;
    hv::session::Session session{dir.path()};
    PlainLog plain;
    hv::dialogs::ScriptedMessageBox box;
    hv::session::WindowRegistry windows;
    FakeLauncher launcher;
    QList<int> helps;
    QList<hv::dialogs::FileDialogRequest> fileRequests;
    QString saveAs;                    // the file the Save dialog answers; empty cancels
    QString folderAnswer;              // the folder the folder picker answers
    std::optional<QString> textAnswer; // the input box's answer
    QString printTo;                   // a PDF file the printer writes
    std::unique_ptr<hv::scrapbook::frmScapbook> form;

    ScrapbookFixture();
    // Closes what the test left open: archive windows and viewers are top-level windows.
    ~ScrapbookFixture();
    hv::scrapbook::ScrapbookPorts ports();
    void open();
    QString userFile() const;
    QString filesFile() const;
    // Puts a file's bytes into the stored-files file under a name.
    void storeItem(const QString& name, const QByteArray& bytes);
    // The message box's last line 1, or empty.
    QString lastMessage() const;
    // Selects rows of a grid by clicking them with Ctrl, in this order.
    static void selectRows(class QTableWidget* grid, const QList<int>& rows);
    // The first top-level widget of a class that is visible, or none.
    template <class T> static T* visibleWindow() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
                return t;
        }
        return nullptr;
    }
};
