/*
 * Builds Android boot images in memory for tests: a zeroed header one page long with the ANDROID!
 * magic, sizes, header version and text fields at the offsets of the chosen header version, then
 * kernel and ramdisk filler, each rounded up to whole pages. MakeTwrpImage is the default spec
 * with a cmdline carrying the TWRP marker.
 */
#include "support/bootimagefile.h"

#include <QFile>
#include <QtEndian>

namespace kftest {
namespace {

void Put32(QByteArray& bytes, int offset, quint32 value) {
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}

void PutText(QByteArray& bytes, int offset, const QByteArray& text, int room) {
    // Text longer than room is cut to room, so a field never overruns the next; shorter text
    // relies on the zeroed header for its end.
    bytes.replace(offset, qMin<int>(text.size(), room), text.left(room));
}

qint64 Pages(qint64 size, qint64 page) {
    // Rounds up to a whole page: 3000 bytes with 2048-byte pages gives 4096.
    return (size + page - 1) / page * page;
}

// Recognisable filler, so that a test sees the very bytes it sent.
QByteArray Filler(qint64 size, char seed) {
    QByteArray part(size, '\0');
    for (qint64 i = 0; i < size; ++i) {
        part[i] = char(seed + i * 7);
    }
    return part;
}

}  // namespace

QByteArray MakeBootImage(const BootImageSpec& spec) {
    const qint64 page = spec.version >= 3 ? 4096 : spec.pageSize;
    QByteArray header(page, '\0');
    header.replace(0, 8, "ANDROID!");
    Put32(header, 8, spec.kernelSize);
    if (spec.version >= 3) {
        Put32(header, 12, spec.ramdiskSize);
        Put32(header, 20, spec.version == 4 ? 1584 : 1580);
        Put32(header, 40, quint32(spec.version));
        PutText(header, 44, spec.cmdline, 1536);
    } else {
        Put32(header, 16, spec.ramdiskSize);
        Put32(header, 36, spec.pageSize);
        Put32(header, 40, quint32(spec.version));
        PutText(header, 48, spec.board, 16);
        PutText(header, 64, spec.cmdline, 512);
        if (spec.version >= 1) {
            Put32(header, 1644, spec.version == 1 ? 1648 : 1660);
        }
    }
    return header + Filler(Pages(spec.kernelSize, page), 'k') +
           Filler(Pages(spec.ramdiskSize, page), 'r');
}

QByteArray MakeTwrpImage(const QByteArray& board) {
    BootImageSpec spec;
    spec.board = board;
    spec.cmdline = "console=ttyMSM0 androidboot.twrp=1";
    return MakeBootImage(spec);
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

}  // namespace kftest
