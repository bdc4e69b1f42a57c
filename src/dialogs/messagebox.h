#pragma once

#include <QString>

#include <functional>

namespace hv::dialogs {

// Button styles of the suite's message box.
inline constexpr int StyleOk = 1;
inline constexpr int StyleYesNo = 36;

// Answers, the values of the system's message-box results.
inline constexpr int AnswerOk = 1;
inline constexpr int AnswerYes = 6;
inline constexpr int AnswerNo = 7;

// Opens the application's current help file at a context number.
using HelpOpener = std::function<void(int context)>;

// The suite's message box. Windows receive one by reference, so tests can script the answers.
class MessageBox {
public:
    virtual ~MessageBox() = default;

    // Shows the message and waits for a button: AnswerOk, AnswerYes or AnswerNo. Style 36 asks
    // Yes/No, any other style shows OK. The help context is decimal digits or empty for none.
    int showMessage(int style, const QString& line1, const QString& line2 = {},
                    const QString& line3 = {}, const QString& helpContext = {}) {
        return doShowMessage(style, line1, line2, line3, helpContext);
    }

    // Shows the message without waiting; the box stays up until its OK is pressed and never
    // answers anything.
    void showNotice(int style, const QString& line1, const QString& line2 = {},
                    const QString& line3 = {}) {
        doShowNotice(style, line1, line2, line3);
    }

protected:
    virtual int doShowMessage(int style, const QString& line1, const QString& line2,
                              const QString& line3, const QString& helpContext) = 0;
    virtual void doShowNotice(int style, const QString& line1, const QString& line2,
                              const QString& line3) = 0;
};

// The help context number of a message, or 0 when the text is empty or not a number.
int helpContextNumber(const QString& helpContext);

} // namespace hv::dialogs
