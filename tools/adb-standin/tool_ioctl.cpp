#include <QtEndian>

#include "framebuffer.h"
#include "standin.h"

namespace standin {
namespace {

constexpr unsigned kGetVariableScreenInfo = 0x4600;

// The phone's ioctl tool with the one request the program makes: "ioctl -rl 28
// /dev/graphics/fb0 17920" reads 28 bytes of the variable screen information (visible and
// virtual size, offsets, bits per pixel) and prints them as hex bytes after "return buf:".
int Ioctl(ShellSession& shell, const QStringList& words) {
    int length = 0;
    int i = 1;
    for (; i < words.size() && words[i].startsWith(QLatin1Char('-')); ++i) {
        if (words[i].contains(QLatin1Char('l')) && i + 1 < words.size()) {
            length = words[++i].toInt();
        }
    }
    if (i + 2 != words.size()) {
        shell.Print(
            QStringLiteral("ioctl [-l <length>] [-a <argsize>] [-rdh] <device> <ioctlnr>\n"));
        return 1;
    }
    const QString device = words[i];
    const unsigned request = words[i + 1].toUInt(nullptr, 0);
    if (shell.phone.Today()) {
        shell.Print(QStringLiteral("/system/bin/sh: ioctl: inaccessible or not found\n"));
        return 127;
    }
    if (device != QLatin1String("/dev/graphics/fb0")) {
        shell.Print(QStringLiteral("could not open %1, No such file or directory\n").arg(device));
        return 1;
    }
    if (request != kGetVariableScreenInfo) {
        shell.Print(QStringLiteral("ioctl 0x%1 failed, -1\n").arg(request, 0, 16));
        return 1;
    }
    const Framebuffer fb = PhoneFramebuffer(shell.phone);
    // xres, yres, xres_virtual, yres_virtual (two pages), xoffset, yoffset, bits_per_pixel.
    const quint32 fields[] = {
        quint32(fb.width), quint32(fb.height), quint32(fb.width), quint32(fb.height) * 2, 0, 0,
        quint32(fb.depth)};
    QByteArray info(sizeof fields, '\0');
    for (size_t f = 0; f < std::size(fields); ++f) {
        qToLittleEndian(fields[f], info.data() + 4 * f);
    }
    info.resize(qMin<qsizetype>(length, info.size()));

    QString text = QStringLiteral("sending ioctl 0x%1").arg(request, 0, 16);
    for (qsizetype b = 0; b < info.size(); ++b) {
        text += QStringLiteral(" 0x00");
    }
    text += QStringLiteral("\nreturn buf:");
    for (const char byte : info) {
        text += QStringLiteral(" %1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
    }
    shell.Print(text + QLatin1Char('\n'));
    return 0;
}

const RegisterShellTool registerIoctl("ioctl", Ioctl);

}  // namespace
}  // namespace standin
