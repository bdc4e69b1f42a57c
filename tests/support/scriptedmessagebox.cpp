/*
 * Records every message and notice into one list, in call order. Only Yes/No questions take
 * answers from the queue. When the queue is empty, a question gets the default answer and adds one
 * to the unscripted count.
 */
#include "support/scriptedmessagebox.h"

namespace hv::dialogs {

void ScriptedMessageBox::clear() {
    shown_.clear();
    answers_.clear();
    // defaultAnswer_ is left as it is, so a default chosen with setDefaultAnswer still holds after
    // clear().
    unscripted_ = 0;
}

int ScriptedMessageBox::doShowMessage(int style, const QString& line1, const QString& line2,
                                      const QString& line3, const QString& helpContext) {
    int answer = AnswerOk;
    if (style == StyleYesNo) {
        if (answers_.empty()) {
            ++unscripted_;
            answer = defaultAnswer_;
        } else {
            answer = answers_.front();
            answers_.pop_front();
        }
    }
    shown_.append({style, line1, line2, line3, helpContext, false, answer});
    return answer;
}

void ScriptedMessageBox::doShowNotice(int style, const QString& line1, const QString& line2,
                                      const QString& line3) {
    shown_.append({style, line1, line2, line3, QString(), true, 0});
}

} // namespace hv::dialogs
