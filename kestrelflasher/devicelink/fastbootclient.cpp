/*
 * Runs the fastboot client as a child process for each verb, under time limits scaled through
 * ScaledAdbLimit, and turns what it prints into results and parsed values. Every verb goes through
 * RunFastboot, which adds "-s serial" when given, runs, parses and traces. The wrappers parse
 * values only when the process exited; otherwise they empty them. Network bootloaders are checked
 * with a raw TCP greeting before the client is pointed at them. ReadBootloaderInfo chains that
 * check, `getvar all` and BootloaderInfoFromVars into one BootloaderInfo.
 */
#include "devicelink/fastbootclient.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include "devicelink/util.h"
#include "platform/knownfolders.h"
#include "platform/trace.h"

namespace kf {
namespace {

// An empty serial passes no -s, as `devices` needs.
FastbootRun RunFastboot(const QString& serial, const QStringList& words, int limitMs) {
    QStringList arguments;
    if (!serial.isEmpty()) {
        arguments << QStringLiteral("-s") << serial;
    }
    arguments << words;
    FastbootRun run;
    const int limit = ScaledAdbLimit(limitMs);
    run.output = RunProcess(FastbootToolPath(), arguments, limit, &run.outcome);
    // The result is parsed whatever the outcome, so callers must check outcome before trusting it.
    run.result = ParseFastbootResult(run.output);
    Trace(QStringLiteral("fastboot %1: %2\n").arg(arguments.join(u' '), run.output));
    return run;
}

// The limit grows by one second per whole MiB, capped at one hour. For a 250 MiB image it is 60000
// + 250 × 1000 = 310000 ms. A missing file has size 0 and gets the 60000 ms base.
int SendLimit(const QString& image) {
    const qint64 mib = QFileInfo(image).size() / (1024 * 1024);
    return int(qMin<qint64>(kFastbootSendBaseLimit + mib * 1000, 3600 * 1000));
}

}  // namespace

QString FastbootRun::Failure(bool chinese) const {
    switch (outcome) {
        case RunOutcome::NotStarted:
            return chinese ? QStringLiteral("无法启动 fastboot")
                           : QStringLiteral("fastboot could not be started");
        case RunOutcome::TimedOut:
            // A timeout whose output shows the client still "waiting for" the device means it
            // never reached the phone. This is told apart from a phone that never answered.
            if (output.contains(QLatin1String("< waiting for"))) {
                return chinese ? QStringLiteral("fastboot 连接不到手机（%1）").arg(output.trimmed())
                               : QStringLiteral("fastboot cannot reach the phone (%1)")
                                     .arg(output.trimmed());
            }
            return chinese ? QStringLiteral("手机在规定时间内没有回应 fastboot")
                           : QStringLiteral("the phone gave fastboot no answer in time");
        case RunOutcome::Stopped:
            return chinese ? QStringLiteral("已停止") : QStringLiteral("stopped");
        case RunOutcome::Exited:
            break;
    }
    // Only a normally exited run gets here; an empty string means success.
    if (result.ok) {
        return {};
    }
    return chinese ? QStringLiteral("手机拒绝了命令：%1").arg(result.failure)
                   : QStringLiteral("the phone refused: %1").arg(result.failure);
}

QList<FastbootListed> FastbootDevices() {
    const FastbootRun run = RunFastboot({}, {QStringLiteral("devices")}, kFastbootQueryLimit);
    // A run that did not exit normally gives an empty list, the same as no phones.
    return run.outcome == RunOutcome::Exited ? ParseFastbootDevices(run.output)
                                             : QList<FastbootListed>();
}

FastbootRun FastbootGetvar(const QString& serial, const QString& name,
                           std::optional<QString>* value) {
    FastbootRun run = RunFastboot(serial, {QStringLiteral("getvar"), name}, kFastbootQueryLimit);
    *value = run.outcome == RunOutcome::Exited ? ParseGetvarAnswer(run.output, name) : std::nullopt;
    return run;
}

FastbootRun FastbootGetvarAll(const QString& serial, FastbootVars* vars) {
    FastbootRun run =
        RunFastboot(serial, {QStringLiteral("getvar"), QStringLiteral("all")}, kFastbootQueryLimit);
    *vars = run.outcome == RunOutcome::Exited ? ParseGetvarAll(run.output) : FastbootVars();
    return run;
}

FastbootRun FastbootFlash(const QString& serial, const QString& partition, const QString& image) {
    // Flash and boot send an image, so their limit depends on the image's size.
    return RunFastboot(serial, {QStringLiteral("flash"), partition, image}, SendLimit(image));
}

FastbootRun FastbootBoot(const QString& serial, const QString& image) {
    return RunFastboot(serial, {QStringLiteral("boot"), image}, SendLimit(image));
}

FastbootRun FastbootErase(const QString& serial, const QString& partition) {
    return RunFastboot(serial, {QStringLiteral("erase"), partition}, kFastbootCommandLimit);
}

FastbootRun FastbootReboot(const QString& serial, const QString& target) {
    QStringList words{QStringLiteral("reboot")};
    // An empty target reboots into the system.
    if (!target.isEmpty()) {
        words << target;
    }
    return RunFastboot(serial, words, kFastbootCommandLimit);
}

FastbootRun FastbootSetActive(const QString& serial, const QString& slot) {
    return RunFastboot(serial, {QStringLiteral("set_active"), slot}, kFastbootCommandLimit);
}

FastbootRun FastbootGetUnlockAbility(const QString& serial, std::optional<int>* ability) {
    FastbootRun run =
        RunFastboot(serial, {QStringLiteral("flashing"), QStringLiteral("get_unlock_ability")},
                    kFastbootQueryLimit);
    static const QRegularExpression kAbility(QStringLiteral("get_unlock_ability:\\s*(\\d+)"));
    // The output is searched whatever the outcome, so a timed-out run that printed the line still
    // yields an ability.
    const QRegularExpressionMatch match = kAbility.match(run.output);
    *ability = match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
    return run;
}

bool IsFastbootNetworkSerial(const QString& serial) {
    // The host is letters, digits, dots and hyphens, or a bracketed IPv6 address. The regex allows
    // up to five port digits, so "tcp:h:99999" matches and is rejected by the range check below.
    static const QRegularExpression kNetwork(
        QStringLiteral("^(tcp|udp):([A-Za-z0-9.\\-]+|\\[[0-9A-Fa-f:]+\\]):(\\d{1,5})$"));
    const QRegularExpressionMatch match = kNetwork.match(serial);
    if (!match.hasMatch()) {
        return false;
    }
    const int port = match.captured(3).toInt();
    return port >= 1 && port <= 65535;
}

QStringList FastbootNetworkDevices(const QString& settingsPath) {
    if (!QFileInfo::exists(settingsPath)) {
        return {};
    }
    QSettings settings(settingsPath, QSettings::IniFormat);
    // QSettings reads a comma-separated value as a list already.
    const QVariant value = settings.value(QStringLiteral("fastboot/network"));
    QStringList entries = value.toStringList();
    if (entries.isEmpty()) {
        // Falls back to splitting a single string on commas when no list was read.
        entries = value.toString().split(QLatin1Char(','));
    }
    QStringList serials;
    for (const QString& entry : entries) {
        const QString serial = entry.trimmed();
        // Duplicates are dropped silently, and so are empty entries such as one left by a trailing
        // comma. Only malformed non-empty entries are traced.
        if (IsFastbootNetworkSerial(serial) && !serials.contains(serial)) {
            serials << serial;
        } else if (!serial.isEmpty()) {
            Trace(QStringLiteral("fastboot: network device \"%1\" in the settings is no "
                                 "tcp:HOST:PORT; left out\n")
                      .arg(serial));
        }
    }
    return serials;
}

namespace {

// Waits until fd is ready for `events` or the deadline passes.
bool WaitFd(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    // True only when poll reports this descriptor ready with one of the requested events; a
    // timeout or an error gives false.
    return ::poll(&p, 1, ms) == 1 && (p.revents & events);
}

}  // namespace

bool FastbootNetworkAnswers(const QString& serial, int limitMs) {
    if (!serial.startsWith(QLatin1String("tcp:")) || !IsFastbootNetworkSerial(serial)) {
        // A valid udp serial passes without probing. Any malformed serial, tcp or udp, gives
        // false.
        return IsFastbootNetworkSerial(serial);  // udp has no greeting: let the client try
    }
    // The last colon separates the port even when the host holds colons. For "tcp:[fe80::1]:5554"
    // the host is "[fe80::1]", and the brackets are stripped below.
    const qsizetype colon = serial.lastIndexOf(QLatin1Char(':'));
    QString host = serial.mid(4, colon - 4);
    if (host.startsWith(QLatin1Char('['))) {
        host = host.mid(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), serial.mid(colon + 1).toUtf8().constData(), &hints,
                      &found) != 0) {
        // A host that does not resolve counts as not answering.
        return false;
    }
    // The same limit applies to the connect wait and again to the reply wait, for each address
    // tried.
    const int limit = ScaledAdbLimit(limitMs);
    bool answered = false;
    // Each resolved address is tried until one answers.
    for (addrinfo* a = found; a && !answered; a = a->ai_next) {
        // A non-blocking connect returns EINPROGRESS, so the poll bounds how long it waits.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        char hello[4];
        int error = 0;
        socklen_t length = sizeof error;
        // Once the socket turns writable, SO_ERROR tells whether the connection actually
        // succeeded.
        const bool connected =
            (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) &&
            WaitFd(fd, POLLOUT, limit) &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        // Sends "FB01" and needs four bytes back beginning with "FB". MSG_NOSIGNAL keeps a peer
        // that has closed the connection from raising SIGPIPE.
        answered = connected && ::send(fd, "FB01", 4, MSG_NOSIGNAL) == 4 &&
                   WaitFd(fd, POLLIN, limit) && ::recv(fd, hello, 4, MSG_WAITALL) == 4 &&
                   QByteArray(hello, 2) == "FB";
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return answered;
}

BootloaderInfo BootloaderInfoFromVars(const QString& serial, const FastbootVars& vars) {
    BootloaderInfo info;
    info.serial = serial;
    info.serialno = vars.value(QStringLiteral("serialno"));
    info.product = vars.value(QStringLiteral("product"));
    const QString unlocked = vars.value(QStringLiteral("unlocked")).toLower();
    // Any other answer, including none, leaves unlocked as nullopt.
    if (unlocked == QLatin1String("yes") || unlocked == QLatin1String("true")) {
        info.unlocked = true;
    } else if (unlocked == QLatin1String("no") || unlocked == QLatin1String("false")) {
        info.unlocked = false;
    }
    info.currentSlot = vars.value(QStringLiteral("current-slot"));
    if (info.currentSlot.startsWith(QLatin1Char('_'))) {
        // "_a" becomes "a".
        info.currentSlot.remove(0, 1);  // some bootloaders answer with the suffix
    }
    // A missing or non-numeric count gives 0, so AB() is false.
    info.slotCount = vars.value(QStringLiteral("slot-count")).toInt();
    info.bootloaderVersion = vars.value(QStringLiteral("version-bootloader"));
    // Looks up the plain name first, then name_slot. With slot "b", boot tries
    // "partition-size:boot" and then "partition-size:boot_b"; it is -1 when neither is present.
    const auto size = [&](const QString& partition) {
        const QString slotted = partition + QLatin1Char('_') + info.currentSlot;
        for (const QString& name : {partition, slotted}) {
            const QString key = QStringLiteral("partition-size:") + name;
            if (vars.contains(key)) {
                return ParseFastbootSize(vars.value(key));
            }
        }
        return qint64(-1);
    };
    info.bootSize = size(QStringLiteral("boot"));
    info.recoverySize = size(QStringLiteral("recovery"));
    // True only when a recovery size was found under either name.
    info.recoveryPartition = info.recoverySize >= 0;
    const QString maxDownload = vars.value(QStringLiteral("max-download-size"));
    info.maxDownload = maxDownload.isEmpty() ? -1 : ParseFastbootSize(maxDownload);
    return info;
}

bool ReadBootloaderInfo(const QString& serial, BootloaderInfo* info, QString* failure) {
    // The network check comes first because the client would wait indefinitely for a silent
    // network device.
    if (IsFastbootNetworkSerial(serial) && !FastbootNetworkAnswers(serial)) {
        if (failure) {
            *failure = QStringLiteral("%1 does not answer as a bootloader").arg(serial);
        }
        return false;
    }
    FastbootVars vars;
    const FastbootRun run = FastbootGetvarAll(serial, &vars);
    // An exited run that yielded no variables also fails, with the client's output kept in the
    // reason. Other failures use the English text.
    if (run.outcome != RunOutcome::Exited || vars.isEmpty()) {
        if (failure) {
            *failure =
                run.outcome == RunOutcome::Exited
                    ? QStringLiteral("the bootloader told nothing (%1)").arg(run.output.trimmed())
                    : run.Failure(false);
        }
        return false;
    }
    *info = BootloaderInfoFromVars(serial, vars);
    return true;
}

}  // namespace kf
