#pragma once

#include "scrapbook/viewkind.h"

#include <QWidget>

namespace hv::scrapbook {

// The suite's own viewer: shows a text, a picture or a PDF document and nothing more. No part
// of the file is run, followed or opened elsewhere.
class frmViewer : public QWidget {
    Q_OBJECT
public:
    // kind must be Text, Picture or Pdf.
    frmViewer(const QString& path, ViewKind kind, QWidget* parent = nullptr);

    // Texts longer than this are shown cut, with a line saying so.
    static constexpr qint64 TextLimit = 8 * 1024 * 1024;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace hv::scrapbook
