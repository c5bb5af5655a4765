#pragma once

#include <QByteArray>
#include <QString>

namespace kf {

// What the header of an Android boot image says, enough to judge it before it is sent.
struct BootImageHeader {
    int version = -1;     // header version, 0-4
    qint64 pageSize = 0;  // 4096 from version 3 on
    qint64 kernelSize = 0;
    qint64 ramdiskSize = 0;
    qint64 requiredSize = 0;  // header and parts, each rounded up to whole pages
    QString boardName;        // versions 0-2 only; empty when unnamed
    QString cmdline;
};

enum class BootImageProblem {
    None,
    TooShort,        // shorter than its header
    NoMagic,         // does not start with "ANDROID!"
    UnknownVersion,  // a header version the program does not know
    BadPageSize,     // versions 0-2: not a power of two from 2048 to 65536
    NoKernel,
    SizesBeyondFile,  // the parts the header names do not fit in the file
};

struct BootImageCheck {
    BootImageProblem problem = BootImageProblem::None;
    BootImageHeader header;
    bool Ok() const { return problem == BootImageProblem::None; }
};

// Judges the start of a file (at least the first 4096 bytes, or all of a shorter file) whose
// whole length is fileSize.
BootImageCheck CheckBootImage(const QByteArray& head, qint64 fileSize);
// Reads the start of the file and judges it; a file that cannot be read is TooShort.
BootImageCheck CheckBootImageFile(const QString& path);

QString BootImageProblemText(BootImageProblem problem, bool chinese);

}  // namespace kf
