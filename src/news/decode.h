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
// decodeHeader(value).trimmed() appended to out; a plain ASCII value goes straight in, with no
// allocation when out has the room.
void appendHeaderTrimmed(QString& out, QByteArrayView value);
// Removes from out[from..] the blanks QString::trimmed would, in place.
void trimFrom(QString& out, qsizetype from);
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
