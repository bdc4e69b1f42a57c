/*
 * Builds captioned button strips and runs a progress dialog's work off the window thread. A
 * WorkDialog's constructor arms a 5 ms single-shot timer whose timeout calls start. start runs the
 * work set by setWork on a QThread and queues its ending back to the window's thread. The
 * destructor raises stop_ and waits for that thread.
 */
#include "mail/forms/formparts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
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
        // i is captured by value, so each button reports its own index.
        QObject::connect(b, &QToolButton::clicked, strip, [clicked, i] { clicked(i); });
        buttons.push_back(b);
    }
    layout->addStretch();
    return buttons;
}

WorkDialog::WorkDialog(QWidget* parent) : QDialog(parent) {
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setSingleShot(true);
    Timer1.setInterval(5);
    connect(&Timer1, &QTimer::timeout, this, &WorkDialog::start);
    Timer1.start();
}

WorkDialog::~WorkDialog() {
    if (worker_) {
        *stop_ = true;
        worker_->wait();
    }
}

void WorkDialog::start() {
    // This guards against a second timeout or an unset work making a thread.
    if (worker_ || !work_)
        return;
    // The queued ending checks this pointer and returns if the dialog was deleted first.
    QPointer<WorkDialog> self = this;
    worker_ = QThread::create([this, self, work = work_] {
        std::function<void()> ended = work();
        QMetaObject::invokeMethod(
            this,
            [self, ended] {
                if (!self)
                    return;
                // Waiting here lets the worker thread finish before ended runs.
                self->worker_->wait();
                ended();
            },
            Qt::QueuedConnection);
    });
    // Parenting makes the dialog delete the QThread object.
    worker_->setParent(this);
    worker_->start();
}

void WorkDialog::closeEvent(QCloseEvent* event) {
    if (!finished_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void WorkDialog::keyPressEvent(QKeyEvent* event) {
    // Escape goes to stopClicked rather than the default reject, which would close the dialog.
    if (event->key() == Qt::Key_Escape) {
        stopClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace hv::mail
