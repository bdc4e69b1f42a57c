/*
 * The about box: a fixed-size dialog whose public widget pointers are created and owned by it in
 * its constructor, centring itself when shown.
 */
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace hv::session {

// The about box.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* GVL;
    QLabel* Label3;
    QLabel* Label2;
    QPushButton* Command1;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace hv::session
