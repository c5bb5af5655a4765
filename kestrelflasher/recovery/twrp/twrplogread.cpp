/*
 * Reads TWRP's log from a phone over adb. While the phone is in recovery, it cats
 * /tmp/recovery.log through the shell and treats a leading cat or adb complaint as a failed read.
 * Otherwise it pulls the gzipped kept log into a private temporary file. When that pull fails, it
 * reads the log raw through su. The gzip bytes then go through Gunzip, which inflates one or more
 * back-to-back gzip members into memory up to a byte cap and says whether the stream ended
 * cleanly.
 */
#include "recovery/twrp/twrplogread.h"

#include <zlib.h>

#include <algorithm>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include "devicelink/adbclient.h"
#include "devicelink/util.h"
#include "platform/knownfolders.h"
#include "platform/processrunner.h"
#include "recovery/recoveryadb.h"

namespace kf {

namespace {

// The gzipped log as root sees it, raw through exec-out; empty when su gave nothing.
QByteArray KeptLogAsRoot(const QString& serial, const QString& path, SuFlavour su) {
    // dashC passes the whole command as one quoted string after -c, and uidFirst passes uid 0
    // followed by the words. Any other flavour returns empty, so the caller fails the magic check
    // and reports the pull's own reason.
    QStringList words;
    if (su == SuFlavour::dashC) {
        words << QStringLiteral("su") << QStringLiteral("-c")
              << QuoteForPhoneShell(QStringLiteral("cat ") + path);
    } else if (su == SuFlavour::uidFirst) {
        words << QStringLiteral("su") << QStringLiteral("0") << QStringLiteral("cat")
              << QuoteForPhoneShell(path);
    } else {
        return {};
    }
    // Any outcome but RunOutcome::Exited yields an empty array, whatever output the run produced.
    const adb::Result run = adb::ExecOut(serial, words, adb::kSlow);
    return run.outcome == RunOutcome::Exited ? run.out : QByteArray();
}

}  // namespace

TwrpLogRead ReadTwrpLog(const QString& serial, bool inRecovery, bool cachePresent, SuFlavour su) {
    TwrpLogRead read;
    if (inRecovery) {
        // The shell protocol gives the text as written; a complaint comes instead of it.
        read.text =
            ChangeShell(serial, {QStringLiteral("cat"), QStringLiteral("/tmp/recovery.log")},
                        adb::Limit{10000, 0});
        // A complaint is one line of cat's or adb's; a log line may well mention a missing file.
        const bool complaint = read.text.startsWith(QLatin1String("error:")) ||
                               read.text.startsWith(QLatin1String("cat: ")) ||
                               read.text.startsWith(QLatin1String("/tmp/recovery.log: "));
        // Only the three prefixes mark a failure, so an empty text with no complaint still counts
        // as complete.
        read.complete = !complaint;
        if (!read.complete) {
            read.error = read.text.trimmed();
            read.text.clear();
        }
        return read;
    }
    // cachePresent picks the folder: true reads /cache/recovery/log.gz, false reads
    // /data/recovery/log.gz.
    const QString kept = cachePresent ? QStringLiteral("/cache/recovery/log.gz")
                                      : QStringLiteral("/data/recovery/log.gz");
    QTemporaryFile local(PrivateTempFolder() + QStringLiteral("/twrplog-XXXXXX.gz"));
    if (!local.open()) {
        read.error = QStringLiteral("cannot make a temporary file: %1").arg(local.errorString());
        return read;
    }
    // The file is closed but keeps its name reserved, so adb pull can write to it; QTemporaryFile
    // deletes it when `local` goes out of scope.
    local.close();
    const adb::TransferResult pulled = adb::Pull(serial, kept, local.fileName());
    // adb's text is kept so that a failed su read can still report why the plain pull was refused.
    const QString output = pulled.run.Text();
    QByteArray gz;
    if (pulled.completed) {
        QFile file(local.fileName());
        if (!file.open(QIODevice::ReadOnly)) {
            read.error = file.errorString();
            return read;
        }
        gz = file.readAll();
    } else {
        gz = KeptLogAsRoot(serial, kept, su);
        // gzip's magic first: anything else is su's or the shell's complaint.
        if (!gz.startsWith("\x1f\x8b")) {
            // With a usable su flavour, both adb's and su's complaints are reported; without one,
            // the message says root is needed.
            read.error = su == SuFlavour::dashC || su == SuFlavour::uidFirst
                             ? QStringLiteral("%1; through su: %2")
                                   .arg(output.trimmed(), QString::fromLocal8Bit(gz).trimmed())
                             : QStringLiteral("%1 (the kept log needs root)").arg(output.trimmed());
            return read;
        }
    }
    const GunzipResult unpacked = Gunzip(gz);
    read.text = QString::fromUtf8(unpacked.data);
    read.complete = unpacked.complete;
    read.error = unpacked.error;
    return read;
}

GunzipResult Gunzip(const QByteArray& gz, qint64 maxBytes) {
    GunzipResult result;
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header and trailer rather than zlib's own.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        result.error = QStringLiteral("cannot start decompression");
        return result;
    }
    // zlib's next_in is not const, but inflate only reads the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.constData()));
    stream.avail_in = uInt(gz.size());
    char buffer[64 * 1024];
    int status = Z_OK;
    while (true) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof buffer - stream.avail_out);
        // The cap is checked before appending. With the 64 MiB default, a chunk that would take
        // the total past it is dropped, and the data already gathered stays with complete false.
        if (result.data.size() + produced > maxBytes) {
            result.error = QStringLiteral("the log is larger than %1 bytes").arg(maxBytes);
            break;
        }
        result.data.append(buffer, produced);
        if (status == Z_STREAM_END) {
            // A file may hold several gzip members one after the other.
            if (stream.avail_in > 0 && inflateReset(&stream) == Z_OK) {
                continue;
            }
            result.complete = true;
            break;
        }
        // Z_DATA_ERROR is reported as damage. Any other status, or input used up with nothing
        // produced, is reported as a cut stream.
        if (status != Z_OK || (stream.avail_in == 0 && produced == 0)) {
            result.error = status == Z_DATA_ERROR ? QStringLiteral("the gzip data is damaged")
                                                  : QStringLiteral("the gzip data ends early");
            break;
        }
    }
    // Reached on every path after a successful init, so zlib's state is always released.
    inflateEnd(&stream);
    return result;
}

}  // namespace kf
