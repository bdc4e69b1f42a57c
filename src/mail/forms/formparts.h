#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <span>
#include <vector>

class QToolButton;

namespace hv::mail {

// Fills a strip with captioned buttons named "<name>(i)", each also named for screen readers by
// its caption, and each calling clicked(i).
std::vector<QToolButton*> fillButtonStrip(QWidget* strip, const QString& name,
                                          std::span<const char* const> captions,
                                          const std::function<void(int)>& clicked);

// A progress window with no close box: only the end of its work closes it, and Escape means Stop.
class WorkDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    virtual void stopClicked() = 0;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    bool finished_ = false;
};

} // namespace hv::mail
