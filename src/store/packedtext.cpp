#include "store/packedtext.h"

#include <zlib.h>

#include <optional>

namespace hv::store {

namespace {

constexpr int Level = 3;
constexpr int Slack = 10;
constexpr qlonglong MaxRatio = 1032;

std::optional<QByteArray> zlibCompress(const QByteArray& in) {
    // Sized by zlib's own bound: a buffer of 2.5 times the length can be too small for short
    // incompressible text, which would lose the text to the fallback.
    uLongf size = compressBound(uLong(in.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(in.constData()), uLong(in.size()), Level) != Z_OK)
        return std::nullopt;
    out.truncate(qsizetype(size));
    return out;
}

QByteArray lengthField(qsizetype n) {
    return QByteArray::number(qlonglong(n)).rightJustified(8, '0');
}

} // namespace

QByteArray PackTextWith(const QString& text, const Compressor& compress) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() < 8)
        bytes.prepend("     ");
    auto body = compress(bytes);
    if (!body) {
        bytes = QByteArray(12, ' ');
        body = zlibCompress(bytes);
    }
    return body.value_or(QByteArray()) + lengthField(bytes.size());
}

QByteArray PackText(const QString& text) {
    return PackTextWith(text, zlibCompress);
}

Result<QString> UnpackText(const QByteArray& packed) {
    const Error mismatch{13, QStringLiteral("Type mismatch")};
    if (packed.size() < 8)
        return mismatch;
    bool ok = false;
    const QByteArray field = packed.right(8);
    for (char c : field) {
        if (c < '0' || c > '9')
            return mismatch;
    }
    const qlonglong length = field.toLongLong(&ok);
    const QByteArray body = packed.left(packed.size() - 8);
    // Deflate turns one byte into at most about 1,032; a length the body cannot hold is damage,
    // not a reason to make a buffer of that size.
    if (!ok || length > qlonglong(body.size()) * MaxRatio + 64)
        return mismatch;
    QByteArray out(qsizetype(length + Slack), ' ');
    uLongf size = uLongf(out.size());
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                              reinterpret_cast<const Bytef*>(body.constData()), uLong(body.size()));
    if (rc != Z_OK)
        return Error{rc, QStringLiteral("The message text is damaged.")};
    // Bytes past what decompression wrote stay spaces, as the buffer was made.
    return QString::fromUtf8(out);
}

} // namespace hv::store
