/*
 * Turns text into a line made only of decimal digits and back. Encoding maps each UTF-8 byte
 * through Multiplier and Addend to three digits, with the least significant digit first, and
 * writes TabGroup for a tab. Decoding reverses this and rejects any group that encoding could not
 * produce.
 */
#include "store/linecodec.h"

namespace hv::store {

QString LineEncode(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '\t') {
            out += QLatin1String(LineCodec::TabGroup);
            continue;
        }
        const int v = b * LineCodec::Multiplier + LineCodec::Addend;
        // The digits are written in reverse order: a value of 457 is written as "754".
        out += QChar(u'0' + v % 10);
        out += QChar(u'0' + v / 10 % 10);
        out += QChar(u'0' + v / 100);
    }
    return out;
}

Result<QString> LineDecode(const QString& digits) {
    const Error mismatch{13, QStringLiteral("Type mismatch")};
    if (digits.size() % 3 != 0)
        return mismatch;
    QByteArray bytes;
    bytes.reserve(digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); i += 3) {
        const QChar a = digits[i], b = digits[i + 1], c = digits[i + 2];
        // QChar::isDigit also accepts non-ASCII digits, so the extra checks keep only '0' through
        // '9'.
        if (!a.isDigit() || !b.isDigit() || !c.isDigit() || a.unicode() > '9' ||
            b.unicode() > '9' || c.unicode() > '9')
            return mismatch;
        const int v = (c.unicode() - '0') * 100 + (b.unicode() - '0') * 10 + (a.unicode() - '0');
        // The group 999 is read back as a tab, before the arithmetic check.
        if (v == 999) {
            bytes += '\t';
            continue;
        }
        const int code = v - LineCodec::Addend;
        // The check requires a value of at least Addend whose offset divides evenly by Multiplier
        // and gives a byte of 0 to 255.
        if (code < 0 || code % LineCodec::Multiplier != 0 || code / LineCodec::Multiplier > 255)
            return mismatch;
        bytes += char(code / LineCodec::Multiplier);
    }
    return QString::fromUtf8(bytes);
}

} // namespace hv::store
