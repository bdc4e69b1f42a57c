#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace hv::mail {

// Asks which folder the selected messages go to.
class frmMove : public QDialog {
    Q_OBJECT
public:
    explicit frmMove(const QStringList& folders, QWidget* parent = nullptr);
    QString chosen() const;

    QListWidget* lstMove;
    QPushButton* cmdMove;
    QPushButton* cmdCancel;
};

} // namespace hv::mail
