#pragma once

#include "web/download.h"

#include <QDialog>
#include <QIcon>

class QLabel;
class QRadioButton;
class QPushButton;

namespace hv::web {

// Asks what to do with a file of a known type once it has arrived: Play, Save, or both.
// Play is offered only for documents and media.
class frmHelperQuestion final : public QDialog {
    Q_OBJECT
public:
    frmHelperQuestion(const QString& description, const QIcon& icon, bool mayPlay,
                      QWidget* parent = nullptr);

    bool Cancel = true;                    // true when the user cancelled
    int choice() const { return choice_; } // 0 Play, 1 Save, 2 Play and Save
    DownloadChoice downloadChoice() const;

    void reject() override;

private:
    void ok();

    QLabel* Pic1 = nullptr;
    QLabel* lbHelper = nullptr;
    QRadioButton* opWhat[3] = {};
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    int choice_ = 0;
};

} // namespace hv::web
