#include "formkit.h"

#include "scrapbook/forms/frmunzip.h"
#include "scrapbook/forms/frmviewer.h"
#include "scrapbook/storedfiles.h"
#include "store/layout.h"
#include "store/storage.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPrinter>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace hv;

ScrapbookFixture::ScrapbookFixture() {
    session.CurrentUser.Number = QStringLiteral("3");
    session.CurrentUser.Name = QStringLiteral("Tom");
    auto user = store::StorageFile::create(userFile(), store::Mode::CreateWrite);
    auto book = user->createStorage(store::str(store::Name::Scapbook), store::Mode::CreateWrite);
    EXPECT_TRUE(store::writeLines(*book, store::str(store::Name::Email),
                                  {QStringLiteral("Ann\tann@example.org"),
                                   QStringLiteral("Bob\tbob@example.org")})
                    .ok());
    EXPECT_TRUE(store::writeLines(*book, store::str(store::Name::Sites),
                                  {QStringLiteral("http://www.example.org/\tExample")})
                    .ok());
    EXPECT_TRUE(
        store::writeLines(*book, QStringLiteral("Notepad"), {QStringLiteral("remember")}).ok());
    user->release();
    book->release();
    EXPECT_TRUE(store::StorageFile::create(filesFile(), store::Mode::CreateWrite).ok());
    QDir().mkpath(session.layout.tmpFolder());
}

ScrapbookFixture::~ScrapbookFixture() {
    // Deleting an archive window deletes its dialog too, so the list is watched pointers.
    QList<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<scrapbook::frmUnZip*>(w) || qobject_cast<scrapbook::frmViewer*>(w))
            left << w;
    }
    for (const QPointer<QWidget>& w : left)
        delete w.data();
    if (form)
        form->setEnding();
}

QString ScrapbookFixture::userFile() const {
    return session.layout.userFile(QStringLiteral("3"));
}

QString ScrapbookFixture::filesFile() const {
    return session.layout.userFilesFile(QStringLiteral("3"));
}

scrapbook::ScrapbookPorts ScrapbookFixture::ports() {
    scrapbook::ScrapbookPorts p{
        session, box, plain, windows, launcher, [this](int c) { helps << c; }, {}, {}, {}, {}};
    p.files = [this](const dialogs::FileDialogRequest& request) {
        fileRequests << request;
        dialogs::FileDialogAnswer answer;
        answer.accepted = !saveAs.isEmpty();
        if (answer.accepted)
            answer.files = {saveAs};
        return answer;
    };
    p.chooseFolder = [this](QWidget*, const QString&) { return folderAnswer; };
    p.askText = [this](QWidget*, const QString&, const QString&) { return textAnswer; };
    p.choosePrinter = [this](QPrinter& printer, QWidget*) {
        if (printTo.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        return true;
    };
    return p;
}

void ScrapbookFixture::open() {
    form = std::make_unique<scrapbook::frmScapbook>(ports());
    form->show();
    QApplication::processEvents();
}

void ScrapbookFixture::storeItem(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("incoming"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    auto stored = scrapbook::StoreFileItem(filesFile(), path, name);
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(*stored, name);
}

QString ScrapbookFixture::lastMessage() const {
    return box.shown().isEmpty() ? QString() : box.last().line1;
}

void ScrapbookFixture::selectRows(QTableWidget* grid, const QList<int>& rows) {
    grid->clearSelection();
    for (int row : rows) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    }
}
