/*
 * Opens one file read-only in its own window: a picture in a scrollable label, a PDF in a
 * multi-page view, and anything else as plain text read up to TextLimit bytes. The window deletes
 * itself when closed by its close button or by Escape.
 */
#include "scrapbook/forms/frmviewer.h"

#include "session/forms/centerform.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace hv::scrapbook {

namespace {

// Returns empty text when the file cannot be opened. Bytes that are not valid UTF-8 are shown as
// Latin-1 instead, which maps every byte to a character. When bytes remain past the limit, a
// closing line says the rest is not shown.
QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.read(frmViewer::TextLimit);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    if (!f.atEnd())
        text += QStringLiteral("\n\n[The rest of this file is not shown.]");
    return text;
}

} // namespace

frmViewer::frmViewer(const QString& path, ViewKind kind, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(
        QStringLiteral("Brindell's Halvoran 3.0 - [%1]").arg(QFileInfo(path).fileName()));
    setWindowIcon(session::suiteIcon());
    auto* layout = new QVBoxLayout(this);
    switch (kind) {
    case ViewKind::Picture: {
        auto* picture = new QLabel;
        picture->setObjectName(QStringLiteral("picView"));
        QImageReader reader(path);
        // Applies the orientation stored in the picture, so rotated photos show upright.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull())
            picture->setText(QStringLiteral("This picture cannot be shown."));
        else
            picture->setPixmap(QPixmap::fromImage(image));
        picture->setAccessibleName(QFileInfo(path).fileName());
        auto* scroll = new QScrollArea;
        scroll->setWidget(picture);
        scroll->setAlignment(Qt::AlignCenter);
        layout->addWidget(scroll);
        break;
    }
    case ViewKind::Pdf: {
        // The document is owned by the window and is deleted with it.
        auto* document = new QPdfDocument(this);
        document->load(path);
        auto* view = new QPdfView;
        view->setObjectName(QStringLiteral("pdfView"));
        view->setAccessibleName(QFileInfo(path).fileName());
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setDocument(document);
        layout->addWidget(view);
        break;
    }
    // Text and any other kind end here.
    default: {
        auto* text = new QPlainTextEdit;
        text->setObjectName(QStringLiteral("txtView"));
        text->setAccessibleName(QFileInfo(path).fileName());
        text->setReadOnly(true);
        text->setPlainText(readText(path));
        layout->addWidget(text);
        break;
    }
    }
    resize(720, 540);
    session::CenterForm(this);
}

void frmViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace hv::scrapbook
