#pragma once

// Article headers and bodies from the wire to Unicode.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace hv::news {

// Text in a charset; invalid UTF-8 and unknown charsets fall back to Latin-1, so no byte is
// lost or turned into a replacement mark.
QString decodeText(const QByteArray& bytes, const QByteArray& charset = "utf-8");
// A header value with its encoded words (=?charset?B|Q?...?=) decoded; blanks between two
// encoded words dropped; raw 8-bit text as decodeText.
QString decodeHeader(QByteArrayView value);
// decodeHeader(value).trimmed() written into out from at, which moves past it. out must have
// room for value's bytes from at (text decodes to no more units than it has bytes; where it
// would, out grows by the difference); a plain ASCII value goes straight in.
void putHeaderTrimmed(QString& out, qsizetype& at, QByteArrayView value);
// The same for Latin-1 bytes, with the blanks QString::trimmed removes.
void putLatin1Trimmed(QString& out, qsizetype& at, QByteArrayView bytes);
// Every byte below 0x80: the text reads the same in every charset a header may name.
bool isAscii(QByteArrayView bytes);
// The high bit of each byte of word that equals c, and of no other (no carry between bytes):
// short fields searched 8 bytes a step, without a call per field.
constexpr quint64 bytesEqualTo(quint64 word, char c) {
    constexpr quint64 Low7 = 0x7f7f7f7f7f7f7f7full;
    const quint64 x = word ^ (0x0101010101010101ull * uchar(c));
    return ~(((x & Low7) + Low7) | x | Low7);
}
// The charset parameter of a Content-Type value, lower-cased; empty when none.
QByteArray charsetOf(const QByteArray& contentType);

} // namespace hv::news
