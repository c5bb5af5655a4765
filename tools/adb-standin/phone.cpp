/*
 * Models each phone as a folder under <dir>/phones/<serial>/. The folder holds a config file of
 * key=value settings, a props file that is read afresh on every Prop call, and a root folder
 * standing for the phone's file system. A Phone loads its config once when it is built, and
 * SetConfig writes the whole map back, so state changes reach later runs. HostPath maps phone
 * paths into root, folding the sdcard aliases by Today(), and MayRead applies the shell's
 * permission rules. Phones lists attached phones in the order file's order, and TargetPhone picks
 * the one a command addresses, printing adb-style errors in one of two styles.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#include "standin.h"

namespace standin {
namespace {

// Skips blank and #-comment lines, and lines whose separator is missing or comes first. A repeated
// key keeps its last value, and a missing file gives an empty map.
QMap<QString, QString> ReadKeyValues(const QString& path, QChar separator) {
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return values;
    }
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype cut = line.indexOf(separator);
        if (cut > 0) {
            values.insert(line.left(cut).trimmed(), line.mid(cut + 1).trimmed());
        }
    }
    return values;
}

// Compares whole path components: "/data" covers "/data" and "/data/x" but not "/database".
bool Under(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

Phone::Phone(const QString& serial, const QString& folder)
    : m_serial(serial),
      m_folder(folder),
      m_config(ReadKeyValues(folder + QStringLiteral("config"), QLatin1Char('='))) {}

QString Phone::Config(const QString& key, const QString& fallback) const {
    return m_config.value(key, fallback);
}

bool Phone::Flag(const QString& key, bool fallback) const {
    const QString value = Config(key);
    // Any non-empty value other than "0" counts as true, so "no" and "false" are true too; an
    // empty or missing value uses the fallback.
    return value.isEmpty() ? fallback : value != QLatin1String("0");
}

int Phone::Number(const QString& key, int fallback) const {
    bool ok = false;
    // Non-numeric or out-of-range text gives the fallback.
    const int value = Config(key).toInt(&ok);
    return ok ? value : fallback;
}

// The file is rewritten in key order from this object's map, so comments and the original line
// order are lost. Another Phone object loaded earlier keeps its older map.
void Phone::SetConfig(const QString& key, const QString& value) {
    m_config.insert(key, value);
    QFile file(m_folder + QStringLiteral("config"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    for (auto it = m_config.cbegin(); it != m_config.cend(); ++it) {
        file.write((it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8());
    }
}

QString Phone::State() const {
    // A missing or unparsable offline_until reads as 0, which is never in the future, so the phone
    // falls through to its configured state.
    const qint64 until = Config(QStringLiteral("offline_until")).toLongLong();
    if (until > QDateTime::currentMSecsSinceEpoch()) {
        return QStringLiteral("offline");
    }
    return Config(QStringLiteral("state"), QStringLiteral("device"));
}

QString Phone::ListedState() const {
    const QString state = State();
    // Only the listing spells out the long no-permissions text; State() keeps the short one that
    // TargetPhone compares against.
    if (state == QLatin1String("no permissions")) {
        return QStringLiteral(
            "no permissions (missing udev rules? user is in the plugdev group); "
            "see [http://developer.android.com/tools/device.html]");
    }
    return state;
}

QString Phone::SdcardMount() const {
    // An explicit sdcard setting wins; otherwise the default mount depends on Today().
    return Config(QStringLiteral("sdcard"),
                  Today() ? QStringLiteral("/storage/emulated/0") : QStringLiteral("/mnt/sdcard"));
}

QString Phone::Prop(const QString& name) const {
    return Props().value(name);
}

QMap<QString, QString> Phone::Props() const {
    return ReadKeyValues(m_folder + QStringLiteral("props"), QLatin1Char('='));
}

// A relative path gives an empty string, which callers take as having no mapping. For example,
// "/sdcard/../data/./x" becomes "/data/x".
QString Phone::CleanPath(const QString& phonePath) {
    if (!phonePath.startsWith(QLatin1Char('/'))) {
        return {};
    }
    // cleanPath drops "." and resolves ".." without going above "/".
    return QDir::cleanPath(phonePath);
}

std::optional<QString> Phone::HostPath(const QString& phonePath) const {
    QString path = CleanPath(phonePath);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QString mount = SdcardMount();
    const QString card = QStringLiteral("/sdcard");
    // On phones where Today() holds, every alias is folded onto /sdcard before mapping, so all of
    // them share the host folder root/sdcard.
    if (Today()) {
        // /sdcard and /storage/self/primary both lead to the emulated card.
        for (const QString& alias : {card, QStringLiteral("/storage/emulated/0"),
                                     QStringLiteral("/storage/self/primary")}) {
            if (Under(path, alias)) {
                // A mount of "none" makes every card path unmapped, while paths elsewhere still
                // map.
                if (mount == QLatin1String("none")) {
                    return std::nullopt;
                }
                // For example, /storage/emulated/0/DCIM becomes /sdcard/DCIM.
                path = card + path.mid(alias.size());
                break;
            }
        }
        // The phone's "/" maps to the root folder itself, with no trailing slash.
        return m_folder + QStringLiteral("root") + (path == QLatin1String("/") ? QString() : path);
    }
    const QString mntCard = QStringLiteral("/mnt/sdcard");
    if (Under(path, card) || Under(path, mntCard)) {
        const QString rest = Under(path, card) ? path.mid(card.size()) : path.mid(mntCard.size());
        // /sdcard is a link to /mnt/sdcard on phones that mount the card there.
        const bool present = mount == mntCard || (mount == card && Under(path, card));
        if (!present) {
            return std::nullopt;
        }
        // Either alias is stored under root/sdcard, so /mnt/sdcard/x and /sdcard/x name one host
        // file.
        path = card + rest;
    }
    return m_folder + QStringLiteral("root") + (path == QLatin1String("/") ? QString() : path);
}

bool Phone::MayRead(const QString& phonePath) const {
    const QString path = CleanPath(phonePath);
    // unreadable=/a,/b: folders the shell may not open even with root (a card mounted badly).
    const QStringList unreadable =
        Config(QStringLiteral("unreadable")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Entries are cleaned like phone paths; a relative entry cleans to an empty string and blocks
    // nothing.
    for (const QString& folder : unreadable) {
        if (Under(path, CleanPath(folder.trimmed()))) {
            return false;
        }
    }
    // Root skips the /data and /cache rules below, but not the unreadable list above.
    if (Rooted()) {
        return true;
    }
    if (Under(path, QStringLiteral("/data/local/tmp"))) {
        return true;
    }
    // Without root, /data and /cache are closed except for /data/local/tmp, and everything else is
    // readable.
    return !Under(path, QStringLiteral("/data")) && !Under(path, QStringLiteral("/cache"));
}

QList<Phone> Phones(const Invocation& inv) {
    const QString phonesFolder = inv.stateFolder + QStringLiteral("phones/");
    // Each subfolder of phones/ is a serial, and the folders are sorted by name.
    QStringList serials =
        QDir(phonesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QFile orderFile(inv.stateFolder + QStringLiteral("order"));
    if (orderFile.open(QIODevice::ReadOnly)) {
        QStringList ordered;
        for (const QByteArray& raw : orderFile.readAll().split('\n')) {
            const QString serial = QString::fromUtf8(raw).trimmed();
            // Order lines that name no phone folder, or that repeat a serial, are ignored.
            if (serials.contains(serial) && !ordered.contains(serial)) {
                ordered << serial;
            }
        }
        // Phones the order file forgets come last, by name.
        for (const QString& serial : serials) {
            if (!ordered.contains(serial)) {
                ordered << serial;
            }
        }
        serials = ordered;
    }
    QList<Phone> phones;
    for (const QString& serial : serials) {
        Phone phone(serial, phonesFolder + serial + QLatin1Char('/'));
        // Detached phones are left out here, so FindPhone and TargetPhone never see them.
        if (phone.Attached()) {
            phones.append(phone);
        }
    }
    return phones;
}

std::optional<Phone> FindPhone(const Invocation& inv, const QString& serial) {
    for (const Phone& phone : Phones(inv)) {
        if (phone.Serial() == serial) {
            return phone;
        }
    }
    return std::nullopt;
}

std::optional<Phone> TargetPhone(const Invocation& inv, ErrorStyle style) {
    auto fail = [style](const QString& reason) -> std::optional<Phone> {
        // The transfer style prints on stdout under a feature-set prefix; the other style prints
        // "error: ..." on stderr.
        if (style == ErrorStyle::Transfer) {
            Out(QStringLiteral("adb: error: failed to get feature set: %1\n").arg(reason));
        } else {
            Err(QStringLiteral("error: %1\n").arg(reason));
        }
        return std::nullopt;
    };

    std::optional<Phone> phone;
    if (!inv.serial.isEmpty()) {
        phone = FindPhone(inv, inv.serial);
        if (!phone) {
            return fail(QStringLiteral("device '%1' not found").arg(inv.serial));
        }
    } else {
        const QList<Phone> all = Phones(inv);
        if (all.isEmpty()) {
            return fail(QStringLiteral("no devices/emulators found"));
        }
        if (all.size() > 1) {
            return fail(QStringLiteral("more than one device/emulator"));
        }
        phone = all.first();
    }
    // The state checks run only after one phone has been chosen, so a bad serial is reported
    // before any state problem.
    const QString state = phone->State();
    if (state == QLatin1String("offline")) {
        return fail(QStringLiteral("device offline"));
    }
    if (state == QLatin1String("unauthorized")) {
        return fail(
            QStringLiteral("device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
                           "Try 'adb kill-server' if that seems wrong.\n"
                           "Otherwise check for a confirmation dialog on your device."));
    }
    if (state == QLatin1String("no permissions")) {
        return fail(
            QStringLiteral("insufficient permissions for device: missing udev rules? user "
                           "is in the plugdev group\n"
                           "see [http://developer.android.com/tools/device.html]"));
    }
    // A phone waiting for a sideload takes nothing else.
    if (state == QLatin1String("sideload")) {
        return fail(QStringLiteral("closed"));
    }
    // Any state other than device or recovery reads as if the phone were absent.
    if (state != QLatin1String("device") && state != QLatin1String("recovery")) {
        return fail(QStringLiteral("device '%1' not found").arg(phone->Serial()));
    }
    // A slow phone: every command that reaches it takes this long.
    if (const int delay = phone->Number(QStringLiteral("delay_ms"), 0); delay > 0) {
        QThread::msleep(ulong(delay));
    }
    return phone;
}

}  // namespace standin
