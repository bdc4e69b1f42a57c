/*
 * Folds whole texts to upper or lower case one UTF-16 unit at a time, so the result keeps the
 * text's length and positions.
 */
#include "filter/casefold.h"

namespace hv::filter {

QString upperText(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    // The loop writes every unit, so no uninitialized unit is left.
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        d[i] = foldUpper(text[i].unicode());
    return out;
}

QString lowerText(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        d[i] = foldLower(text[i].unicode());
    return out;
}

} // namespace hv::filter
