#pragma once

#include "dialogs/messagebox.h"

#include <QList>
#include <QString>

#include <deque>

namespace hv::dialogs {

// A message as it was shown.
struct ShownMessage {
    int style = StyleOk;
    QString line1;
    QString line2;
    QString line3;
    QString helpContext;
    bool notice = false;
    int answer = 0; // 0 for a notice
};

// A message box for tests: records every message and answers questions from a script.
// OK boxes answer OK without using the script; a question with nothing scripted gets the
// default answer (No) and is counted, so a test can tell that it asked more than it expected.
class ScriptedMessageBox final : public MessageBox {
public:
    void scriptAnswer(int answer) { answers_.push_back(answer); }
    void setDefaultAnswer(int answer) { defaultAnswer_ = answer; }

    const QList<ShownMessage>& shown() const { return shown_; }
    const ShownMessage& last() const { return shown_.constLast(); }
    int unscriptedQuestions() const { return unscripted_; }
    int pendingAnswers() const { return int(answers_.size()); }
    void clear();

protected:
    int doShowMessage(int style, const QString& line1, const QString& line2, const QString& line3,
                      const QString& helpContext) override;
    void doShowNotice(int style, const QString& line1, const QString& line2,
                      const QString& line3) override;

private:
    QList<ShownMessage> shown_;
    std::deque<int> answers_;
    int defaultAnswer_ = AnswerNo;
    int unscripted_ = 0;
};

} // namespace hv::dialogs
