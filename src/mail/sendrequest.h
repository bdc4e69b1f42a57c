#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace hv::mail {

// What the compose window hands to the sending window: its fields as the user left them.
struct SendRequest {
    // 0 a mail link, 1 mail, 2 a forwarded article, 3 a post, 4 a reply to an article.
    int composeMode = 1;
    bool wrapLetter = true;
    QString to;
    // The CC line, or the newsgroup to post to in modes 3 and 4.
    QString cc;
    QString subject;
    QString letter;
    // Full paths, each in double quotes, separated by one blank, as the compose window shows them.
    QString attachedFiles;
};

// Sends a request with the sending window shown modally over parent. True only when everything
// the request asked for was accepted by its servers; the compose window then closes, otherwise
// it stays open with the letter.
using SendFunction = std::function<bool(QWidget* parent, const SendRequest& request)>;

} // namespace hv::mail
