#pragma once

// The two small dialogs of the scrapbook: a favourite site (frmAddWeb) and an e-mail address
// (frmAddEmail), each for adding a row or changing one.

#include "dialogs/messagebox.h"
#include "scrapbook/scrapbooklists.h"

#include <QDialog>

class QFormLayout;
class QLineEdit;
class QPushButton;

namespace hv::scrapbook {

// What both share: a fixed, centred window of labelled boxes with Add (the default) and Cancel;
// Escape cancels. Add accepts only once AddClick finds the boxes filled in.
class AddRowDialog : public QDialog {
    Q_OBJECT
public:
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The row as entered, after Add or Change.
    virtual ListRow row() const = 0;

protected:
    AddRowDialog(dialogs::MessageBox& messages, const QString& caption, const QString& addCaption,
                 QWidget* parent);
    // A box under its label, named for screen readers by the label.
    QLineEdit* addBox(const QString& caption, const QString& objectName, const QString& text);
    // Once the boxes are in: the window keeps the size they need.
    void fixSize();
    virtual void AddClick() = 0;

    dialogs::MessageBox& messages_;

private:
    QFormLayout* form_ = nullptr;
};

class frmAddWeb : public AddRowDialog {
    Q_OBJECT
public:
    // Empty boxes and "Add", or the row's boxes and "Change".
    frmAddWeb(dialogs::MessageBox& messages, const ListRow* change, QWidget* parent = nullptr);

    QLineEdit* txtAddress = nullptr;
    QLineEdit* txtDesc = nullptr;

    ListRow row() const override;

private:
    void AddClick() override;
};

class frmAddEmail : public AddRowDialog {
    Q_OBJECT
public:
    // Empty boxes and "Add", or the row's boxes and "Update".
    frmAddEmail(dialogs::MessageBox& messages, const ListRow* change, QWidget* parent = nullptr);

    QLineEdit* txtName = nullptr;
    QLineEdit* txtAddress = nullptr;

    ListRow row() const override;

private:
    void AddClick() override;
    bool changing_ = false;
};

} // namespace hv::scrapbook
