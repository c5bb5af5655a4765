#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QtEndian>

#include "standin.h"
#include "testpicture.h"

// The tools a phone of today has that the 2011 phones lack: toybox, id, su (config su=magisk,
// debug, denied or none), readlink -f and screencap.
namespace standin {
namespace {

bool NotHere(ShellSession& shell, const QString& tool) {
    if (shell.phone.Today()) {
        return false;
    }
    shell.Print(QStringLiteral("/system/bin/sh: %1: not found\n").arg(tool));
    return true;
}

int Toybox(ShellSession& shell, const QStringList& words) {
    if (NotHere(shell, words.first())) {
        return 127;
    }
    if (words.size() < 2 || words[1] == QLatin1String("--version")) {
        shell.Print(QStringLiteral("toybox 0.8.9-android\n"));
        return 0;
    }
    return shell.RunTool(words.mid(1));
}

int Id(ShellSession& shell, const QStringList& words) {
    if (NotHere(shell, words.first())) {
        return 127;
    }
    if (shell.root || shell.phone.Flag(QStringLiteral("adbd_root"), false)) {
        shell.Print(QStringLiteral("uid=0(root) gid=0(root) groups=0(root) context=u:r:%1:s0\n")
                        .arg(shell.root ? QStringLiteral("magisk") : QStringLiteral("su")));
    } else {
        shell.Print(
            QStringLiteral("uid=2000(shell) gid=2000(shell) groups=2000(shell),1004(input)"
                           " context=u:r:shell:s0\n"));
    }
    return 0;
}

// Magisk's grant prompt (config su_prompt_ms: the user answers after that long; su_prompt=deny:
// the user refuses, or lets it time out). su prints nothing meanwhile.
bool AnswerSuPrompt(ShellSession& shell) {
    const int wait = shell.phone.Number(QStringLiteral("su_prompt_ms"), 0);
    if (wait > 0) {
        QThread::msleep(ulong(wait));
    }
    return shell.phone.Config(QStringLiteral("su_prompt")) != QLatin1String("deny");
}

// Magisk's su takes -c COMMAND; the debug build's su takes a uid and a command.
int Su(ShellSession& shell, const QStringList& words) {
    const QString flavour =
        shell.phone.Today() ? shell.phone.Config(QStringLiteral("su")) : QString();
    if (flavour.isEmpty() || flavour == QLatin1String("none")) {
        shell.Print(QStringLiteral("/system/bin/sh: su: inaccessible or not found\n"));
        return 127;
    }
    if (flavour == QLatin1String("denied") || !AnswerSuPrompt(shell)) {
        shell.PrintError(QStringLiteral("Permission denied\n"));
        return flavour == QLatin1String("denied") ? 1 : 13;
    }
    QStringList command;
    if (flavour == QLatin1String("magisk") && words.value(1) == QLatin1String("-c")) {
        command = words.mid(2).join(QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    } else if (flavour == QLatin1String("debug") && words.value(1) == QLatin1String("0")) {
        command = words.mid(2);
    } else {
        shell.Print(QStringLiteral("su: invalid uid/gid '%1'\n").arg(words.value(1)));
        return 1;
    }
    if (command.isEmpty()) {
        return 0;
    }
    const bool was = shell.root;
    shell.root = true;
    const int status = shell.RunTool(command);
    shell.root = was;
    return status;
}

int Readlink(ShellSession& shell, const QStringList& words) {
    if (NotHere(shell, words.first())) {
        return 127;
    }
    // config readlink=0: a phone whose toybox lacks it.
    if (!shell.phone.Flag(QStringLiteral("readlink"), true)) {
        shell.PrintError(QStringLiteral("/system/bin/sh: readlink: inaccessible or not found\n"));
        return 127;
    }
    const QString path = Phone::CleanPath(words.value(words.size() - 1));
    if (path == QLatin1String("/sdcard") || path.startsWith(QLatin1String("/sdcard/"))) {
        shell.Print(QStringLiteral("/storage/emulated/0") + path.mid(7) + QLatin1Char('\n'));
        return 0;
    }
    shell.Print(path + QLatin1Char('\n'));
    return 0;
}

// The screen in screencap's raw form: width, height, format and (from Android 8.1) colour
// space, then packed rows. Config screen_width, screen_height, screencap_format (1 RGBA_8888,
// 2 RGBX_8888, 3 RGB_888, 4 RGB_565), sdk from the props.
QByteArray RawScreen(const Phone& phone, int page) {
    const int width = phone.Number(QStringLiteral("screen_width"), 1080);
    const int height = phone.Number(QStringLiteral("screen_height"), 2400);
    const int format = phone.Number(QStringLiteral("screencap_format"), 1);
    const bool colourSpace = phone.Prop(QStringLiteral("ro.build.version.sdk")).toInt() >= 27;
    const int bytes = format == 4 ? 2 : format == 3 ? 3 : 4;
    QByteArray data(qsizetype(colourSpace ? 16 : 12) + qsizetype(width) * height * bytes, '\0');
    auto* out = reinterpret_cast<uchar*>(data.data());
    qToLittleEndian(quint32(width), out);
    qToLittleEndian(quint32(height), out + 4);
    qToLittleEndian(quint32(format), out + 8);
    out += 12;
    if (colourSpace) {
        qToLittleEndian(quint32(1), out);
        out += 4;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, out += bytes) {
            const TestColour c = TestPicturePixel(page, x, y);
            if (format == 4) {
                qToLittleEndian(
                    quint16(((c.red >> 3) << 11) | ((c.green >> 2) << 5) | (c.blue >> 3)), out);
                continue;
            }
            out[0] = uchar(c.red);
            out[1] = uchar(c.green);
            out[2] = uchar(c.blue);
            if (bytes == 4) {
                // RGBX leaves the fourth byte undefined; a non-0xFF value shows who reads it.
                out[3] = format == 1 ? 0xFF : 0x5A;
            }
        }
    }
    return data;
}

// The same screen as PNG, as `screencap -p` gives it: the picture the raw form holds.
QByteArray PngScreen(const Phone& phone, int page) {
    const QByteArray raw = RawScreen(phone, page);
    const auto* in = reinterpret_cast<const uchar*>(raw.constData());
    const int width = int(qFromLittleEndian<quint32>(in));
    const int height = int(qFromLittleEndian<quint32>(in + 4));
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const TestColour c = TestPicturePixel(page, x, y);
            if (phone.Number(QStringLiteral("screencap_format"), 1) == 4) {
                // What RGB_565 keeps of each channel, widened by shifting.
                image.setPixel(x, y, qRgb(c.red & 0xF8, c.green & 0xFC, c.blue & 0xF8));
            } else {
                image.setPixel(x, y, qRgb(c.red, c.green, c.blue));
            }
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// config displays=N (default 1): the ids dumpsys lists, the first display first.
QStringList DisplayIds(const Phone& phone) {
    QStringList ids;
    for (int i = 0; i < phone.Number(QStringLiteral("displays"), 1); ++i) {
        ids << QString::number(4619827259835644672ULL + quint64(i) * 1000000ULL);
    }
    return ids;
}

// Which test picture page a display shows (the first the picture, others its negative); -1
// after printing screencap's complaint. Without -d a phone with several displays warns.
int DisplayPage(ShellSession& shell, const QString& display) {
    const QStringList ids = DisplayIds(shell.phone);
    if (display.isEmpty()) {
        if (ids.size() > 1) {
            shell.PrintError(QStringLiteral(
                "[Warning] Multiple displays were found, but no display id was specified! "
                "Defaulting to the first display found, however this default is not guaranteed "
                "to be consistent across captures. A display id should be specified.\n"
                "A display ID can be specified with the [-d display-id] option.\n"
                "See \"dumpsys SurfaceFlinger --display-id\" for valid display IDs.\n"));
        }
        return 1;
    }
    const qsizetype index = ids.indexOf(display);
    if (index < 0) {
        shell.PrintError(QStringLiteral("Invalid display ID: Out of range [0, 2^64).\n"));
        return -1;
    }
    return index == 0 ? 1 : 0;
}

// dumpsys SurfaceFlinger --display-id: one line per display.
int Dumpsys(ShellSession& shell, const QStringList& words) {
    if (NotHere(shell, words.first())) {
        return 127;
    }
    if (words.value(1) != QLatin1String("SurfaceFlinger") ||
        words.value(2) != QLatin1String("--display-id")) {
        return 0;
    }
    const QStringList ids = DisplayIds(shell.phone);
    QString text;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        text +=
            QStringLiteral("Display %1 (HWC display %2): port=%3 pnpId=GGL displayName=\"%4\"\n")
                .arg(ids[i])
                .arg(i)
                .arg(i)
                .arg(i == 0 ? QStringLiteral("Inner display") : QStringLiteral("Cover display"));
    }
    shell.Print(text);
    return 0;
}

// screencap [-p] [-d ID] [FILE]: to the terminal (which a pty of Android 4.4 and older spoils with
// CR) or to a file of the phone, PNG with -p or a .png name.
int Screencap(ShellSession& shell, const QStringList& words) {
    if (!shell.phone.Today() && !shell.phone.Flag(QStringLiteral("screencap"), false)) {
        shell.Print(QStringLiteral("/system/bin/sh: screencap: not found\n"));
        return 127;
    }
    bool png = false;
    QString file;
    QString display;
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (words[i] == QLatin1String("-p")) {
            png = true;
        } else if (words[i] == QLatin1String("-d")) {
            display = words.value(++i);
        } else if (!words[i].startsWith(QLatin1Char('-'))) {
            file = words[i];
        }
    }
    png = png || file.endsWith(QLatin1String(".png"));
    const int page = DisplayPage(shell, display);
    if (page < 0) {
        return 1;
    }
    const QByteArray bytes = png ? PngScreen(shell.phone, page) : RawScreen(shell.phone, page);
    if (file.isEmpty()) {
        shell.PrintBytes(bytes);
        return 0;
    }
    QFile out(shell.phone.HostPath(file).value_or(QString()));
    if (out.fileName().isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(bytes) != bytes.size()) {
        shell.Print(
            QStringLiteral("Error opening file: %1 (No such file or directory)\n").arg(file));
        return 1;
    }
    return 0;
}

const RegisterShellTool registerToybox("toybox", Toybox);
const RegisterShellTool registerId("id", Id);
const RegisterShellTool registerSu("su", Su);
const RegisterShellTool registerReadlink("readlink", Readlink);
const RegisterShellTool registerScreencap("screencap", Screencap);
const RegisterShellTool registerDumpsys("dumpsys", Dumpsys);

}  // namespace
}  // namespace standin
