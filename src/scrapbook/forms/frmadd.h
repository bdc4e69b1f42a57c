#pragma once

// The two small dialogs of the scrapbook: a favourite site (frmAddWeb) and an e-mail address
// (frmAddEmail), each for adding a row or changing one.

#include "dialogs/messagebox.h"
#include "scrapbook/scrapbooklists.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace hv::scrapbook {

class frmAddWeb : public QDialog {
    Q_OBJECT
public:
    // Empty boxes and "Add", or the row's boxes and "Change".
    frmAddWeb(dialogs::MessageBox& messages, const ListRow* change, QWidget* parent = nullptr);

    QLineEdit* txtAddress = nullptr;
    QLineEdit* txtDesc = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The row as entered, after Add or Change.
    ListRow row() const;

private:
    void AddClick();
    dialogs::MessageBox& messages_;
};

class frmAddEmail : public QDialog {
    Q_OBJECT
public:
    // Empty boxes and "Add", or the row's boxes and "Update".
    frmAddEmail(dialogs::MessageBox& messages, const ListRow* change, QWidget* parent = nullptr);

    QLineEdit* txtName = nullptr;
    QLineEdit* txtAddress = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdCancel = nullptr;

    ListRow row() const;

private:
    void AddClick();
    dialogs::MessageBox& messages_;
    bool changing_ = false;
};

} // namespace hv::scrapbook
