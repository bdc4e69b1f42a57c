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
// decodeHeader(value).trimmed(), with no allocation but the text's for a plain ASCII value.
QString decodeHeaderTrimmed(QByteArrayView value);
// Every byte below 0x80: the text reads the same in every charset a header may name.
bool isAscii(QByteArrayView bytes);
// The charset parameter of a Content-Type value, lower-cased; empty when none.
QByteArray charsetOf(const QByteArray& contentType);

} // namespace hv::news
