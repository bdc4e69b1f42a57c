#pragma once

#include "filter/sessionfilter.h"

#include <QString>

#include <span>
#include <vector>

namespace hv::filter {

// The filter's questions against one session's tables. Implementations answer alike on every
// input; they keep no state between calls and never yield to the event loop.
class Matcher {
public:
    virtual ~Matcher() = default;

    virtual bool ContainsBlockedWord(const QString& text) const = 0;
    // Masks every blocked word with Mask; text is replaced by the result, which is returned.
    virtual QString MaskBlockedWords(QString& text) const = 0;
    // Whether MaskBlockedWords would change the text.
    virtual bool wouldMask(QStringView text) const {
        QString masked = text.toString();
        return MaskBlockedWords(masked) != text;
    }
    // wouldMask of each text, in out[i].
    virtual void wouldMaskEach(std::span<const QStringView> texts, std::vector<bool>& out) const {
        out.assign(texts.size(), false);
        for (std::size_t i = 0; i < texts.size(); ++i)
            out[i] = wouldMask(texts[i]);
    }
    virtual bool IsSiteBlocked(const QString& address) const = 0;
    virtual bool IsGroupBlocked(const QString& name) const = 0;
    // Overwrites blocked group names and blocked words in the server's group list with "@";
    // a line that then holds "@" is a blocked group.
    virtual void FilterGroupList(QString& list) const = 0;
    // Whether some blocked word, folded, holds this character: a text can then be cut at the
    // character and each piece looked at alone with the same answer.
    virtual bool wordsHold(QChar c) const = 0;
};

inline const QString Mask = QStringLiteral("~~~~~~~~~");

} // namespace hv::filter
