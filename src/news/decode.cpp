#include "news/decode.h"

#include <QStringDecoder>

#include <cstring>

namespace hv::news {

namespace {

constexpr quint64 HighBits = 0x8080808080808080ull;

// Header fields are short: 8 bytes a step, no early exit, no call.
struct Scan {
    bool ascii = true;
    bool equals = false; // an '=' somewhere
};
Scan scanBytes(QByteArrayView bytes) {
    const char* const d = bytes.data();
    const qsizetype n = bytes.size();
    quint64 any = 0;
    quint64 eq = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, d + i, sizeof w);
        any |= w;
        eq |= bytesEqualTo(w, '=');
    }
    uchar tailAny = 0;
    bool tailEq = false;
    for (; i < n; ++i) {
        tailAny |= uchar(d[i]);
        tailEq |= d[i] == '=';
    }
    return {!(any & HighBits) && tailAny < 0x80, eq != 0 || tailEq};
}

bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

bool isAscii(QByteArrayView bytes) {
    return scanBytes(bytes).ascii;
}

namespace {

// Where an encoded word may start ("=?"), or -1. Found through the '=' signs alone: the
// library's search for a two-byte needle hashes every byte, and most values hold no '=' at all.
qsizetype encodedWordAt(QByteArrayView value, qsizetype from = 0) {
    const char* const begin = value.data();
    const char* const end = begin + value.size();
    for (const char* at = begin + from; at < end;) {
        const auto* eq = static_cast<const char*>(std::memchr(at, '=', size_t(end - at)));
        if (!eq || eq + 1 >= end)
            return -1;
        if (eq[1] == '?')
            return eq - begin;
        at = eq + 1;
    }
    return -1;
}

bool isUtf8Name(QByteArrayView charset) {
    return charset.isEmpty() || charset.compare("utf-8", Qt::CaseInsensitive) == 0 ||
           charset.compare("us-ascii", Qt::CaseInsensitive) == 0 ||
           charset.compare("utf8", Qt::CaseInsensitive) == 0;
}

QString decodeView(QByteArrayView bytes, QByteArrayView charset) {
    const bool utf8Name = isUtf8Name(charset);
    // Most header text is plain ASCII, which reads the same in UTF-8 as in Latin-1.
    if (utf8Name && isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (utf8Name) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
        return QString::fromLatin1(bytes);
    }
    QStringDecoder decoder(charset.toByteArray().toLower().constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

QString decodeText(const QByteArray& bytes, const QByteArray& charset) {
    return decodeView(bytes, charset);
}

namespace {

QByteArray qDecode(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < in.size()) {
            bool ok = false;
            const int v = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString decodeHeader(QByteArrayView value) {
    if (encodedWordAt(value) < 0)
        return decodeView(value, "utf-8");
    QString out;
    qsizetype pos = 0;
    qsizetype lastWordEnd = -1;
    while (pos < value.size()) {
        const qsizetype start = encodedWordAt(value, pos);
        if (start < 0)
            break;
        const qsizetype q1 = value.indexOf('?', start + 2);
        const qsizetype q2 = q1 < 0 ? -1 : value.indexOf('?', q1 + 1);
        const qsizetype end = q2 < 0 ? -1 : value.indexOf("?=", q2 + 1);
        if (q1 < 0 || q2 != q1 + 2 || end < 0) {
            out += decodeView(value.sliced(pos, start + 2 - pos), "utf-8");
            pos = start + 2;
            lastWordEnd = -1;
            continue;
        }
        const QByteArrayView between = value.sliced(pos, start - pos);
        if (!(lastWordEnd == pos && between.trimmed().isEmpty()))
            out += decodeView(between, "utf-8");
        QByteArrayView charset = value.sliced(start + 2, q1 - start - 2);
        if (const qsizetype star = charset.indexOf('*'); star >= 0)
            charset.truncate(star); // a language tag
        const char enc = char(QChar::toUpper(uint(uchar(value[q1 + 1]))));
        const QByteArray payload = value.sliced(q2 + 1, end - q2 - 1).toByteArray();
        const QByteArray raw = enc == 'B'   ? QByteArray::fromBase64(payload)
                               : enc == 'Q' ? qDecode(payload)
                                            : payload;
        out += decodeView(raw, charset);
        pos = end + 2;
        lastWordEnd = pos;
    }
    out += decodeView(value.sliced(pos), "utf-8");
    return out;
}

namespace {

// Latin-1 widened into out[at..], which has the room.
void putLatin1(QString& out, qsizetype at, QByteArrayView bytes) {
    char16_t* const d = reinterpret_cast<char16_t*>(out.data()) + at;
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = in[i];
}

// text written into out[at..]; out grows by what text is longer than the bytes it came from,
// so it keeps room for the bytes still to be written.
void putText(QString& out, qsizetype& at, QStringView text, qsizetype fromBytes) {
    if (text.size() > fromBytes)
        out.resize(out.size() + text.size() - fromBytes);
    std::copy(text.begin(), text.end(), out.data() + at);
    at += text.size();
}

} // namespace

void putHeaderTrimmed(QString& out, qsizetype& at, QByteArrayView value) {
    // In plain ASCII the blanks QString::trimmed removes are exactly those trimmed here.
    const char* begin = value.data();
    const char* end = begin + value.size();
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    const QByteArrayView trimmed(begin, end - begin);
    if (const Scan s = scanBytes(trimmed); s.ascii && (!s.equals || encodedWordAt(trimmed) < 0)) {
        putLatin1(out, at, trimmed);
        at += trimmed.size();
        return;
    }
    const QString decoded = decodeHeader(value);
    putText(out, at, QStringView(decoded).trimmed(), value.size());
}

void putLatin1Trimmed(QString& out, qsizetype& at, QByteArrayView bytes) {
    // Widened first: QString::trimmed also takes the Latin-1 blanks above ASCII.
    putLatin1(out, at, bytes);
    const QStringView text = QStringView(out).sliced(at, bytes.size()).trimmed();
    putText(out, at, text, bytes.size());
}

QByteArray charsetOf(const QByteArray& contentType) {
    const QByteArray lower = contentType.toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at < 0)
        return {};
    QByteArray cs = contentType.mid(at + 8);
    const qsizetype semi = cs.indexOf(';');
    if (semi >= 0)
        cs.truncate(semi);
    cs = cs.trimmed();
    if (cs.startsWith('"'))
        cs = cs.mid(1, cs.indexOf('"', 1) - 1);
    return cs.toLower();
}

} // namespace hv::news
