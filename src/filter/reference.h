#pragma once

#include "filter/matcher.h"

namespace hv::filter {

// The matching rules written out step by step, one substring search per table entry. Kept as the
// yardstick that the engine is tested and measured against; too slow for a session.
class ReferenceMatcher final : public Matcher {
public:
    explicit ReferenceMatcher(SessionFilter tables);

    bool ContainsBlockedWord(const QString& text) const override;
    QString MaskBlockedWords(QString& text) const override;
    bool IsSiteBlocked(const QString& address) const override;
    bool IsGroupBlocked(const QString& name) const override;
    void FilterGroupList(QString& list) const override;
    bool wordsHold(QChar c) const override;

private:
    SessionFilter tables_;
};

} // namespace hv::filter
