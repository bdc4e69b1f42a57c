/*
 * Builds zip archives for the tests. writeZip goes through libzip, while writeEmptyZip and
 * writeZip64 lay out the bytes by hand for shapes libzip won't write, and patchFile lets a test
 * overwrite chosen header fields afterwards. writeZip64 chains LittleEndian appends to emit the
 * local header, the central header and the zip64 end records in file order.
 */
#include "ziptestkit.h"

#include <QFile>

#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool writeZip(const QString& path, const QList<TestMember>& members) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    bool ok = true;
    for (const TestMember& m : members) {
        // libzip copies nothing: the buffer must live until zip_close, so it owns a copy.
        void* copy = ::malloc(size_t(std::max<qsizetype>(m.data.size(), 1)));
        ::memcpy(copy, m.data.constData(), size_t(m.data.size()));
        // The final 1 gives libzip ownership of copy, to be freed with the source.
        zip_source_t* source = zip_source_buffer(z, copy, zip_uint64_t(m.data.size()), 1);
        const zip_int64_t index =
            source ? zip_file_add(z, m.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            ok = false;
            break;
        }
        if (m.store)
            zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
        if (m.link)
            zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
        if (!m.password.isEmpty())
            ok = ok && zip_file_set_encryption(z, zip_uint64_t(index), ZIP_EM_AES_256,
                                               m.password.toUtf8().constData()) == 0;
    }
    if (!ok) {
        // Any failure discards the archive, so no half-built file is left at path.
        zip_discard(z);
        return false;
    }
    return zip_close(z) == 0;
}

bool writeEmptyZip(const QString& path) {
    QFile f(path);
    // 22 bytes: the end-record signature followed by zero counts, sizes, offset and comment
    // length.
    return f.open(QIODevice::WriteOnly) &&
           f.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')) == 22;
}

bool patchFile(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // A negative offset counts from the end: -4 on a 100-byte file writes at 96. ReadWrite keeps
    // the rest of the file intact.
    return f.seek(offset < 0 ? f.size() + offset : offset) && f.write(bytes) == bytes.size();
}

namespace {

struct LittleEndian {
    QByteArray bytes;
    LittleEndian& u16(quint32 v) { return put(v, 2); }
    LittleEndian& u32(quint32 v) { return put(v, 4); }
    LittleEndian& u64(quint64 v) { return put(v, 8); }
    LittleEndian& raw(const QByteArray& b) {
        bytes += b;
        return *this;
    }
    // Lowest byte first, so put(0x0800, 2) appends 00 08.
    LittleEndian& put(quint64 v, int size) {
        for (int i = 0; i < size; ++i)
            bytes += char((v >> (8 * i)) & 0xFF);
        return *this;
    }
};

} // namespace

bool writeZip64(const QString& path, const QString& name, const QByteArray& data) {
    const QByteArray utf8 = name.toUtf8();
    const quint32 crc = quint32(crc32(
        crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    const quint64 size = quint64(data.size());
    const quint32 date = (1 << 5) | 1; // 1980-01-01
    LittleEndian local;
    local.u32(0x04034b50).u16(45).u16(0x0800).u16(0).u16(0).u16(date).u32(crc);
    // 0xFFFFFFFF in both size fields sends readers to the zip64 extra field, which is 20 bytes: a
    // 4-byte header and two 8-byte sizes.
    local.u32(0xFFFFFFFF).u32(0xFFFFFFFF).u16(quint32(utf8.size())).u16(20).raw(utf8);
    local.u16(1).u16(16).u64(size).u64(size).raw(data);
    LittleEndian central;
    central.u32(0x02014b50).u16(45 | (3 << 8)).u16(45).u16(0x0800).u16(0).u16(0).u16(date);
    central.u32(crc).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u16(quint32(utf8.size())).u16(28).u16(0);
    central.u16(0).u16(0).u32(quint32(0100644) << 16).u32(0xFFFFFFFF).raw(utf8);
    // A 28-byte extra field: the header, both sizes, and local header offset 0, which the
    // 0xFFFFFFFF offset above defers to.
    central.u16(1).u16(24).u64(size).u64(size).u64(0);
    // The local header starts at 0, so the central directory begins right after it.
    const quint64 cdOffset = quint64(local.bytes.size());
    const quint64 cdSize = quint64(central.bytes.size());
    const quint64 end64 = cdOffset + cdSize;
    LittleEndian tail;
    // 44 counts the bytes after the size field itself: two 2-byte versions, two 4-byte disk
    // numbers and four 8-byte fields.
    tail.u32(0x06064b50)
        .u64(44)
        .u16(45)
        .u16(45)
        .u32(0)
        .u32(0)
        .u64(1)
        .u64(1)
        .u64(cdSize)
        .u64(cdOffset);
    tail.u32(0x07064b50).u32(0).u64(end64).u32(1);
    // The classic end record holds only escape values, so a reader must follow the locator to the
    // zip64 record.
    tail.u32(0x06054b50).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF);
    tail.u32(0xFFFFFFFF).u32(0xFFFFFFFF).u16(0);
    QFile f(path);
    const QByteArray all = local.bytes + central.bytes + tail.bytes;
    return f.open(QIODevice::WriteOnly) && f.write(all) == all.size();
}
