#pragma once

#include <QChar>
#include <QString>

namespace hv::filter {

// Folding is per UTF-16 unit so that a position in the folded text is the same position in the
// text the user sees (QString::toUpper may lengthen a text, e.g. for a sharp s).
inline char16_t foldUpper(char16_t c) {
    if (c < 128)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    const char32_t u = QChar::toUpper(char32_t(c));
    return u <= 0xFFFF ? char16_t(u) : c;
}

inline char16_t foldLower(char16_t c) {
    if (c < 128)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    const char32_t l = QChar::toLower(char32_t(c));
    return l <= 0xFFFF ? char16_t(l) : c;
}

QString upperText(QStringView text);
QString lowerText(QStringView text);

} // namespace hv::filter
