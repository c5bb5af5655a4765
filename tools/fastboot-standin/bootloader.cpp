#include "bootloader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace fbstandin {
namespace {

// Boot and recovery report this 64 MiB when their size key is unset; every other partition reports
// four times it, 256 MiB.
constexpr qint64 kDefaultPartitionSize = 64 * 1024 * 1024;
// Caps both the reported max-download-size and the size a download command may ask for.
constexpr qint64 kDefaultMaxDownload = 256 * 1024 * 1024;

// No padding, lower case: 268435456 becomes "0x10000000".
QString Hex(qint64 value) {
    return QStringLiteral("0x") + QString::number(value, 16);
}

QString Config(const standin::Phone& phone, const char* key, const QString& fallback = {}) {
    return phone.Config(QString::fromLatin1(key), fallback);
}

bool Unlocked(const standin::Phone& phone) {
    return phone.Flag(QStringLiteral("fastboot_unlocked"), false);
}

// When phone.Today() holds, the default is 2 slots, otherwise 0; elsewhere only a count above 1
// turns on A/B behaviour.
int SlotCount(const standin::Phone& phone) {
    return phone.Number(QStringLiteral("fastboot_slot_count"), phone.Today() ? 2 : 0);
}

// Not checked against a or b here; set_active is what keeps it to those two.
QString CurrentSlot(const standin::Phone& phone) {
    return SlotCount(phone) > 1 ? Config(phone, "fastboot_current_slot", QStringLiteral("a"))
                                : QString();
}

// By default a separate recovery partition exists only when there are fewer than two slots.
bool HasRecoveryPartition(const standin::Phone& phone) {
    return phone.Flag(QStringLiteral("fastboot_recovery_partition"), SlotCount(phone) < 2);
}

// Partitions that live once per slot on an A/B phone.
bool Slotted(const QString& base) {
    return base == QLatin1String("boot") || base == QLatin1String("system") ||
           base == QLatin1String("vbmeta");
}

// No separator: Fail("Invalid slot") gives "FAILInvalid slot".
QString Fail(const QString& text) {
    return QStringLiteral("FAIL") + text;
}

}  // namespace

// The search is on lowercased bytes, so "TWRP" or "Twrp" also match; an image shorter than 2 KiB
// is searched whole.
bool IsTwrpImage(const QByteArray& image) {
    // The board name and the command line sit in the first 2 KiB of every header version.
    return image.left(2048).toLower().contains("twrp");
}

// The trailing slash is chopped only for dirName, so the last folder name (the serial) becomes the
// phone's name; m_folder keeps its slash because Log and SaveImage append file names straight to
// it.
standin::Phone Bootloader::PhoneNow() const {
    QString folder = m_folder;
    if (folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return standin::Phone(QDir(folder).dirName(), m_folder);
}

bool Bootloader::Listening() const {
    const standin::Phone phone = PhoneNow();
    return phone.Attached() && phone.State() == QLatin1String("bootloader");
}

// True while the configured state is already bootloader but State() still reports offline; main
// sleeps while this holds before serving a client.
bool Bootloader::Starting() const {
    const standin::Phone phone = PhoneNow();
    return phone.Attached() &&
           phone.Config(QStringLiteral("state")) == QLatin1String("bootloader") &&
           phone.State() == QLatin1String("offline");
}

// Order is boot, system, vbmeta, userdata, then recovery if present. On A/B the slotted bases
// double, giving boot_a, boot_b, system_a, system_b, vbmeta_a, vbmeta_b, userdata by default.
QStringList Bootloader::Partitions(const standin::Phone& phone) const {
    QStringList bases{QStringLiteral("boot"), QStringLiteral("system"), QStringLiteral("vbmeta"),
                      QStringLiteral("userdata")};
    if (HasRecoveryPartition(phone)) {
        bases << QStringLiteral("recovery");
    }
    if (SlotCount(phone) < 2) {
        return bases;
    }
    QStringList names;
    for (const QString& base : bases) {
        if (Slotted(base)) {
            names << base + QStringLiteral("_a") << base + QStringLiteral("_b");
        } else {
            names << base;
        }
    }
    return names;
}

// Stripping _a or _b makes both slots share one size key, e.g. boot_b reads fastboot_boot_size.
// Config text that toLongLong cannot parse yields 0.
qint64 Bootloader::PartitionSize(const standin::Phone& phone, const QString& partition) const {
    QString base = partition;
    if (base.endsWith(QLatin1String("_a")) || base.endsWith(QLatin1String("_b"))) {
        base.chop(2);
    }
    if (base == QLatin1String("boot")) {
        return Config(phone, "fastboot_boot_size", QString::number(kDefaultPartitionSize))
            .toLongLong();
    }
    if (base == QLatin1String("recovery")) {
        return Config(phone, "fastboot_recovery_size", QString::number(kDefaultPartitionSize))
            .toLongLong();
    }
    return 4 * kDefaultPartitionSize;
}

// arg is everything after the first colon: "partition-size:boot_a" gives "boot_a", "version" gives
// an empty string. An empty result means not found to Handle and AllVars.
QString Bootloader::Var(const standin::Phone& phone, const QString& name) const {
    const QString arg = name.section(QLatin1Char(':'), 1);
    if (name == QLatin1String("version")) {
        return QStringLiteral("0.4");
    }
    if (name == QLatin1String("product")) {
        return phone.Prop(QStringLiteral("ro.product.device"));
    }
    if (name == QLatin1String("serialno")) {
        return phone.Serial();
    }
    if (name == QLatin1String("unlocked")) {
        return Unlocked(phone) ? QStringLiteral("yes") : QStringLiteral("no");
    }
    if (name == QLatin1String("secure")) {
        return Unlocked(phone) ? QStringLiteral("no") : QStringLiteral("yes");
    }
    if (name == QLatin1String("version-bootloader")) {
        const QString prop = phone.Prop(QStringLiteral("ro.bootloader"));
        return Config(phone, "fastboot_bootloader_version",
                      prop.isEmpty() ? QStringLiteral("standin-1.0") : prop);
    }
    if (name == QLatin1String("max-download-size")) {
        return Hex(Config(phone, "fastboot_max_download", QString::number(kDefaultMaxDownload))
                       .toLongLong());
    }
    if (name == QLatin1String("is-userspace")) {
        return QStringLiteral("no");
    }
    // On phones with fewer than two slots these names fall through to the empty result.
    if (SlotCount(phone) > 1 && name == QLatin1String("current-slot")) {
        return CurrentSlot(phone);
    }
    if (SlotCount(phone) > 1 && name == QLatin1String("slot-count")) {
        return QString::number(SlotCount(phone));
    }
    // Takes a base name: on A/B, has-slot:boot answers yes and has-slot:boot_a answers no.
    if (name.startsWith(QLatin1String("has-slot:"))) {
        return SlotCount(phone) > 1 && Slotted(arg) ? QStringLiteral("yes") : QStringLiteral("no");
    }
    // Partition queries answer only for names Partitions lists; any other name falls through to
    // the empty result.
    if (Partitions(phone).contains(arg)) {
        if (name.startsWith(QLatin1String("partition-size:"))) {
            return Hex(PartitionSize(phone, arg));
        }
        if (name.startsWith(QLatin1String("partition-type:"))) {
            return arg == QLatin1String("userdata") ? QStringLiteral("ext4")
                                                    : QStringLiteral("raw");
        }
        if (name.startsWith(QLatin1String("is-logical:"))) {
            return QStringLiteral("no");
        }
    }
    return {};
}

// Builds the getvar:all reply: one INFO line per variable, then a single OKAY. A variable whose
// value is empty is still listed, as "INFOname:".
QStringList Bootloader::AllVars(const standin::Phone& phone) const {
    QStringList names{QStringLiteral("version"),
                      QStringLiteral("product"),
                      QStringLiteral("serialno"),
                      QStringLiteral("unlocked"),
                      QStringLiteral("secure"),
                      QStringLiteral("version-bootloader"),
                      QStringLiteral("max-download-size"),
                      QStringLiteral("is-userspace")};
    if (SlotCount(phone) > 1) {
        names << QStringLiteral("current-slot") << QStringLiteral("slot-count")
              << QStringLiteral("has-slot:boot");
    }
    for (const QString& partition : Partitions(phone)) {
        names << QStringLiteral("partition-type:") + partition
              << QStringLiteral("partition-size:") + partition;
    }
    QStringList replies;
    for (const QString& name : names) {
        // Real bootloaders put a blank before hexadecimal sizes.
        const QString value = Var(phone, name);
        // E.g. "INFOpartition-size:boot: 0x4000000" but "INFOversion:0.4".
        replies << QStringLiteral("INFO%1:%2%3")
                       .arg(name,
                            value.startsWith(QLatin1String("0x")) ? QStringLiteral(" ") : QString(),
                            value);
    }
    replies << QStringLiteral("OKAY");
    return replies;
}

// The file is opened anew for each line in append mode; if it cannot be opened the line is
// dropped.
void Bootloader::Log(const QString& line) const {
    QFile file(m_folder + QStringLiteral("fastboot-log"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(line.toUtf8() + '\n');
    }
}

// Writes the latest download in full, replacing any earlier file of that name.
void Bootloader::SaveImage(const QString& name) const {
    QDir().mkpath(m_folder + QStringLiteral("fastboot"));
    QFile file(m_folder + QStringLiteral("fastboot/") + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(m_download);
    }
}

// The phone leaves the bootloader: offline for a moment (reboot_offline_ms), then in recovery.
void Bootloader::StartRecovery(standin::Phone& phone, const QString& kind) const {
    // An empty kind comes from reboot-recovery. With now at 5000 ms and the default 1000,
    // offline_until becomes 6000.
    phone.SetConfig(QStringLiteral("booted_recovery"), kind);
    phone.SetConfig(QStringLiteral("state"), QStringLiteral("recovery"));
    phone.SetConfig(QStringLiteral("offline_until"),
                    QString::number(QDateTime::currentMSecsSinceEpoch() +
                                    phone.Number(QStringLiteral("reboot_offline_ms"), 1000)));
}

// m_pending is cleared on every command, so main reads download bytes only right after a DATA
// reply. Checks run in this order: getvar, download, unlock ability, reboot, unknown command, lock
// state, fastboot_fail, then the command itself.
QStringList Bootloader::Handle(const QString& command) {
    standin::Phone phone = PhoneNow();
    Log(command);
    m_pending = 0;
    if (command.startsWith(QLatin1String("getvar:"))) {
        const QString name = command.mid(7);
        if (name == QLatin1String("all")) {
            return AllVars(phone);
        }
        const QString value = Var(phone, name);
        // Success is OKAY with the value appended directly, e.g. "OKAY0.4".
        return {value.isEmpty() ? Fail(QStringLiteral("GetVar Variable Not found"))
                                : QStringLiteral("OKAY") + value};
    }
    if (command.startsWith(QLatin1String("download:"))) {
        bool ok = false;
        // The size is hex: "download:00001000" asks for 4096 bytes. Text that is not hex, or a
        // value beyond 32 bits, leaves ok false; that, zero, and sizes above fastboot_max_download
        // all get the same reply.
        const quint32 size = command.mid(9).toUInt(&ok, 16);
        const qint64 most =
            Config(phone, "fastboot_max_download", QString::number(kDefaultMaxDownload))
                .toLongLong();
        if (!ok || size == 0 || size > most) {
            return {Fail(QStringLiteral("data too large"))};
        }
        m_pending = size;
        // Padded to eight hex digits: 4096 gives "DATA00001000".
        return {QStringLiteral("DATA%1").arg(size, 8, 16, QLatin1Char('0'))};
    }
    if (command == QLatin1String("flashing get_unlock_ability")) {
        return {QStringLiteral("INFOget_unlock_ability: %1")
                    .arg(phone.Flag(QStringLiteral("fastboot_unlock_ability"), true) ? 1 : 0),
                QStringLiteral("OKAY")};
    }
    // Every reboot command clears booted_recovery first. reboot-bootloader changes nothing else.
    // Any other reboot… command, such as plain reboot, goes to Android through the same offline
    // window as recovery.
    if (command.startsWith(QLatin1String("reboot"))) {
        phone.SetConfig(QStringLiteral("booted_recovery"), QString());
        if (command == QLatin1String("reboot-bootloader")) {
            return {QStringLiteral("OKAY")};
        }
        if (command == QLatin1String("reboot-recovery")) {
            StartRecovery(phone, QString());
            return {QStringLiteral("OKAY")};
        }
        phone.SetConfig(QStringLiteral("state"), QStringLiteral("device"));
        phone.SetConfig(QStringLiteral("offline_until"),
                        QString::number(QDateTime::currentMSecsSinceEpoch() +
                                        phone.Number(QStringLiteral("reboot_offline_ms"), 1000)));
        return {QStringLiteral("OKAY")};
    }
    const bool changes = command.startsWith(QLatin1String("flash:")) ||
                         command == QLatin1String("boot") ||
                         command.startsWith(QLatin1String("erase:")) ||
                         command.startsWith(QLatin1String("set_active:"));
    if (!changes) {
        return {Fail(QStringLiteral("unknown command"))};
    }
    if (!Unlocked(phone)) {
        return {Fail(QStringLiteral("Flashing is not allowed in Lock State"))};
    }
    // fastboot_fail=TEXT: the bootloader refuses every change with this reason.
    const QString refusal = Config(phone, "fastboot_fail");
    if (!refusal.isEmpty()) {
        return {Fail(refusal)};
    }
    // Uses whatever was downloaded last. The image is saved as booted.img, and its content alone
    // picks twrp or stock; the recovery config key is left as it was.
    if (command == QLatin1String("boot")) {
        if (m_download.isEmpty()) {
            return {Fail(QStringLiteral("no image downloaded"))};
        }
        SaveImage(QStringLiteral("booted.img"));
        StartRecovery(phone,
                      IsTwrpImage(m_download) ? QStringLiteral("twrp") : QStringLiteral("stock"));
        return {QStringLiteral("OKAY")};
    }
    if (command.startsWith(QLatin1String("set_active:"))) {
        const QString slot = command.mid(11);
        // Only a or b is accepted, and only on A/B phones.
        if (SlotCount(phone) < 2 || (slot != QLatin1String("a") && slot != QLatin1String("b"))) {
            return {Fail(QStringLiteral("Invalid slot"))};
        }
        phone.SetConfig(QStringLiteral("fastboot_current_slot"), slot);
        return {QStringLiteral("OKAY")};
    }
    // "flash:boot_a" gives boot_a; on an A/B phone a bare "boot" is not listed and fails here.
    const QString partition = command.section(QLatin1Char(':'), 1);
    if (!Partitions(phone).contains(partition)) {
        return {Fail(QStringLiteral("(%1) No such partition").arg(partition))};
    }
    if (command.startsWith(QLatin1String("erase:"))) {
        // Erasing a partition that was never flashed still answers OKAY.
        QFile::remove(m_folder + QStringLiteral("fastboot/flash-") + partition +
                      QStringLiteral(".img"));
        return {QStringLiteral("OKAY")};
    }
    // With the default 64 MiB boot size, a 70 MiB image fails here and nothing is saved.
    if (m_download.size() > PartitionSize(phone, partition)) {
        return {Fail(QStringLiteral("Error flashing partition : Volume Full"))};
    }
    SaveImage(QStringLiteral("flash-") + partition + QStringLiteral(".img"));
    // Only flashing recovery rewrites the recovery key, the one RecoveryKind reads, so later
    // recovery boots follow the new image.
    if (partition == QLatin1String("recovery")) {
        phone.SetConfig(QStringLiteral("recovery"),
                        IsTwrpImage(m_download) ? QStringLiteral("twrp") : QStringLiteral("stock"));
    }
    return {QStringLiteral("OKAY")};
}

// main calls this with exactly the pending number of bytes. It replaces any earlier download and
// clears m_pending so the serve loop goes back to reading commands.
QStringList Bootloader::Downloaded(const QByteArray& data) {
    m_download = data;
    m_pending = 0;
    Log(QStringLiteral("data %1").arg(data.size()));
    return {QStringLiteral("OKAY")};
}

}  // namespace fbstandin
