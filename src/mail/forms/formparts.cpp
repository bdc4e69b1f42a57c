#include "mail/forms/formparts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

namespace hv::mail {

std::vector<QToolButton*> fillButtonStrip(QWidget* strip, const QString& name,
                                          std::span<const char* const> captions,
                                          const std::function<void(int)>& clicked) {
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<QToolButton*> buttons;
    for (int i = 0; i < int(captions.size()); ++i) {
        auto* b = new QToolButton(strip);
        b->setObjectName(QStringLiteral("%1(%2)").arg(name).arg(i));
        b->setText(QLatin1String(captions[size_t(i)]));
        b->setAccessibleName(QLatin1String(captions[size_t(i)]));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->addWidget(b);
        QObject::connect(b, &QToolButton::clicked, strip, [clicked, i] { clicked(i); });
        buttons.push_back(b);
    }
    layout->addStretch();
    return buttons;
}

void WorkDialog::closeEvent(QCloseEvent* event) {
    if (!finished_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void WorkDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        stopClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace hv::mail
