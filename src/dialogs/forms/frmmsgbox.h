#pragma once

#include "dialogs/messagebox.h"
#include "dialogs/msgboxlayout.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace hv::dialogs {

// The suite's message box window. One window per message: it answers once and is gone.
class frmMsgbox : public QDialog {
    Q_OBJECT
public:
    explicit frmMsgbox(HelpOpener helpOpener, QWidget* parent = nullptr);

    // Puts the message's lines and help context in, shows the buttons of the style and sizes and
    // centres the box for the text.
    void fill(int style, const QString& line1, const QString& line2, const QString& line3,
              const QString& helpContext);

    // The button pressed: AnswerOk, AnswerYes, AnswerNo; 0 while none has been.
    int answer() const { return answer_; }
    const MsgboxLayout& layoutTwips() const { return layout_; }
    int twipsToPixels(int twips) const;
    int pixelsToTwips(int pixels) const;

    QLabel* I;
    QLabel* L[4];
    QWidget* Picture1;
    QPushButton* cmdOK;
    QPushButton* cmdYes;
    QPushButton* cmdNo;
    QPushButton* cmdHelp;

public Q_SLOTS:
    void reject() override; // there is no Escape answer

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press(int answer);
    void openHelp();
    bool previewKey(QKeyEvent* event);

    HelpOpener helpOpener_;
    MsgboxLayout layout_;
    int answer_ = 0;
};

} // namespace hv::dialogs
