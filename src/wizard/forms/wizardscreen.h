#pragma once

#include <QDialog>
#include <QPixmap>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QGridLayout;

namespace hv::connection {
class Phonebook;
}

namespace hv::wizard {

class WizardPrompts;

// What every screen of the wizard works with.
struct WizardContext {
    WizardPrompts& prompts;
    connection::Phonebook& phonebook;
    QString programFolder;
};

// One screen of the wizard: caption, heading, the welcome picture at the left (all but the
// new-entry screen), a body, and a row of buttons. Help and F1 ask for the screen's help context;
// Escape and closing the window count as Cancel.
class WizardScreen : public QDialog {
    Q_OBJECT
public:
    enum Button { Help = 1, Back = 2, Next = 4, Cancel = 8, Finished = 16 };

    WizardScreen(WizardContext& context, const QString& formName, const QString& heading,
                 int helpContext, int buttons, bool withPicture = true, QWidget* parent = nullptr);

    int helpContext() const { return helpContext_; }
    QLabel* heading() const { return heading_; }
    QPushButton* helpButton() const { return help_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* finishedButton() const { return finished_; }

    // The first box, list or option of the screen, which has the focus when it opens.
    QWidget* firstInput() const;

    // The welcome screen's picture, which the other screens show too.
    static QPixmap welcomePicture();

Q_SIGNALS:
    void helpRequested(int context);
    void backRequested();
    void nextRequested();
    void cancelRequested();
    void finishRequested();

protected:
    QBoxLayout* body() const { return body_; }
    WizardContext& context() const { return context_; }
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // A labelled text box in a grid row; the label is its buddy and its accessible name.
    static QLineEdit* addTextBox(QGridLayout* grid, int row, const QString& label,
                                 const QString& name);
    static QLineEdit* addPasswordBox(QGridLayout* grid, int row, const QString& label,
                                     const QString& name);
    static void makePasswordBox(QLineEdit* box);
    static QLabel* addText(QBoxLayout* layout, const QString& text, const QString& name);

private:
    QPushButton* addButton(QBoxLayout* row, const QString& caption, const QString& name);
    QList<QWidget*> focusChain() const;
    void putButtonsLast();

    WizardContext& context_;
    int helpContext_;
    QLabel* heading_ = nullptr;
    QBoxLayout* body_ = nullptr;
    QPushButton* help_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* finished_ = nullptr;
    bool tabOrderSet_ = false;
};

} // namespace hv::wizard
