/*
 * Judges an Android boot image from its first bytes. It checks the ANDROID! magic, reads the
 * header version at offset 40, and then reads sizes in that version's layout. The required size is
 * the header page plus each part rounded up to whole pages. The first problem found is returned,
 * along with the header fields read up to that point.
 */
#include "parsers/bootimage.h"

#include <QFile>
#include <QtEndian>

namespace kf {
namespace {

constexpr qint64 kHeadBytes = 4096;
constexpr qint64 kFixedPageSize = 4096;  // versions 3 and 4
constexpr int kV0HeaderSize = 1632;      // through extra_cmdline
constexpr int kV1HeaderSize = 1648;
constexpr int kV2HeaderSize = 1660;
constexpr int kV3HeaderSize = 1580;
constexpr int kV4HeaderSize = 1584;

// Reads a little-endian 32-bit field; callers check first that the bytes reach offset + 4.
quint32 U32(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

qint64 Pages(qint64 size, qint64 page) {
    // Rounds up to a whole number of pages; e.g. Pages(5000, 4096) is 8192 and Pages(0, 4096) is
    // 0.
    return (size + page - 1) / page * page;
}

// A fixed-width text field ends at its first NUL and is read as Latin-1, then trimmed.
QString CString(const QByteArray& bytes, int offset, int length) {
    const QByteArray field = bytes.mid(offset, length);
    const qsizetype end = field.indexOf('\0');
    return QString::fromLatin1(end < 0 ? field : field.left(end)).trimmed();
}

// How many bytes each version's header needs; 0 for versions above 4, which are rejected before
// this is called.
int HeaderSize(int version) {
    switch (version) {
        case 0:
            return kV0HeaderSize;
        case 1:
            return kV1HeaderSize;
        case 2:
            return kV2HeaderSize;
        case 3:
            return kV3HeaderSize;
        case 4:
            return kV4HeaderSize;
        default:
            return 0;
    }
}

}  // namespace

BootImageCheck CheckBootImage(const QByteArray& head, qint64 fileSize) {
    BootImageCheck check;
    BootImageHeader& h = check.header;
    // 44 bytes cover the magic and the version at 40. A shorter head that begins with the magic,
    // or an empty head, is TooShort; anything else is NoMagic.
    if (head.size() < 44) {
        check.problem = head.startsWith("ANDROID!") || head.isEmpty() ? BootImageProblem::TooShort
                                                                      : BootImageProblem::NoMagic;
        return check;
    }
    if (!head.startsWith("ANDROID!")) {
        check.problem = BootImageProblem::NoMagic;
        return check;
    }
    // Versions 3 and 4 keep the version at offset 40 as well, after a different layout.
    const quint32 version = U32(head, 40);
    if (version > 4) {
        check.problem = BootImageProblem::UnknownVersion;
        return check;
    }
    h.version = int(version);
    // The whole header must be present before fields near its end, such as those at 1580, 1632 and
    // 1648, are read.
    if (head.size() < HeaderSize(h.version)) {
        check.problem = BootImageProblem::TooShort;
        return check;
    }
    if (h.version >= 3) {
        h.pageSize = kFixedPageSize;
        h.kernelSize = U32(head, 8);
        h.ramdiskSize = U32(head, 12);
        h.cmdline = CString(head, 44, 1536);
        // E.g. version 3 with a 5000-byte kernel and no ramdisk needs 4096 + 8192 + 0 = 12288
        // bytes.
        h.requiredSize = kFixedPageSize + Pages(h.kernelSize, kFixedPageSize) +
                         Pages(h.ramdiskSize, kFixedPageSize);
        if (h.version == 4) {
            h.requiredSize += Pages(U32(head, 1580), kFixedPageSize);
        }
    } else {
        h.kernelSize = U32(head, 8);
        h.ramdiskSize = U32(head, 16);
        const qint64 secondSize = U32(head, 24);
        h.pageSize = U32(head, 36);
        // x & (x - 1) is 0 only for a power of two, so 2048, 4096 and so on up to 65536 pass,
        // while 3000 or 0 fail.
        if (h.pageSize < 2048 || h.pageSize > 65536 || (h.pageSize & (h.pageSize - 1)) != 0) {
            check.problem = BootImageProblem::BadPageSize;
            return check;
        }
        h.boardName = CString(head, 48, 16);
        // The two command-line fields are joined after each has been cut at its NUL and trimmed.
        h.cmdline = CString(head, 64, 512) + CString(head, 608, 1024);
        h.requiredSize = h.pageSize + Pages(h.kernelSize, h.pageSize) +
                         Pages(h.ramdiskSize, h.pageSize) + Pages(secondSize, h.pageSize);
        if (h.version >= 1) {
            h.requiredSize += Pages(U32(head, 1632), h.pageSize);  // recovery dtbo
        }
        if (h.version == 2) {
            h.requiredSize += Pages(U32(head, 1648), h.pageSize);  // dtb
        }
    }
    // A missing kernel is reported ahead of sizes that overrun the file.
    if (h.kernelSize == 0) {
        check.problem = BootImageProblem::NoKernel;
    } else if (h.requiredSize > fileSize) {
        check.problem = BootImageProblem::SizesBeyondFile;
    }
    return check;
}

BootImageCheck CheckBootImageFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened reports TooShort with an empty header.
        return {BootImageProblem::TooShort, {}};
    }
    // Only the first 4096 bytes are judged; file.size() supplies the whole length for the size
    // check.
    return CheckBootImage(file.read(kHeadBytes), file.size());
}

QString BootImageProblemText(BootImageProblem problem, bool chinese) {
    switch (problem) {
        case BootImageProblem::None:
            return {};
        case BootImageProblem::TooShort:
            return chinese ? QStringLiteral("文件太短，不是完整的启动镜像")
                           : QStringLiteral("the file is too short to be a boot image");
        case BootImageProblem::NoMagic:
            return chinese
                       ? QStringLiteral("文件不是Android启动镜像（缺少 ANDROID! 标记）")
                       : QStringLiteral("the file is no Android boot image (no ANDROID! magic)");
        case BootImageProblem::UnknownVersion:
            return chinese ? QStringLiteral("启动镜像的头部版本未知")
                           : QStringLiteral(
                                 "the boot image has a header version this program does not know");
        case BootImageProblem::BadPageSize:
            return chinese ? QStringLiteral("启动镜像的页大小无效")
                           : QStringLiteral("the boot image names an invalid page size");
        case BootImageProblem::NoKernel:
            return chinese ? QStringLiteral("启动镜像中没有内核")
                           : QStringLiteral("the boot image holds no kernel");
        case BootImageProblem::SizesBeyondFile:
            return chinese ? QStringLiteral("启动镜像头部所列的大小超出了文件，文件可能不完整")
                           : QStringLiteral(
                                 "the sizes in the boot image header go beyond the file; it may be "
                                 "incomplete");
    }
    return {};
}

}  // namespace kf
