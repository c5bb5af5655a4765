/*
 * Reads TWRP's log from a phone and judges from it whether an install, backup or restore finished,
 * failed, has not run yet, or cannot be told yet. While the phone is in recovery, ReadTwrpLog
 * reads the live log with cat over adb shell. Otherwise it pulls the gzipped copy into a temporary
 * file and unpacks it with Gunzip. ParseTwrpVerdict compares that text with a baseline read before
 * the job and judges only the new part. It searches from the last line that starts the action for
 * TWRP's own success or failure lines. The "Done processing script file" line tells a script that
 * ended without the step apart from a log that is only cut short.
 */
#include "recovery/twrplog.h"

#include <zlib.h>

#include <algorithm>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include "devicelink/util.h"
#include "platform/knownfolders.h"

namespace kf {
namespace {

// When this appears anywhere in the new lines, a missing result counts as Failed instead of
// Unknown, because the script has ended.
const QString kScriptDone = QStringLiteral("Done processing script file");

QStringList Lines(const QString& text) {
    // Accepts CRLF, CR or LF endings, and SkipEmptyParts drops blank lines, so "a\r\n\r\nb" gives
    // ["a", "b"] and indices count only non-empty lines.
    return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
}

// Lines that say what went wrong: TWRP's "E:" lines and its error texts.
QStringList FailureLines(const QStringList& lines) {
    // Compiled once. "E:", "Error " and "Unable to " match only at the start of a line, while
    // "ERROR" and the whole word "Failed" or "failed" match anywhere. Matching lines come back
    // trimmed and in log order.
    static const QRegularExpression failure(
        QStringLiteral(R"(^E:|ERROR|^Error |\bFailed\b|\bfailed\b|^Unable to )"));
    QStringList shown;
    for (const QString& line : lines) {
        if (failure.match(line).hasMatch()) {
            shown << line.trimmed();
        }
    }
    return shown;
}

// Failure lines default to empty, for the outcomes where no log line explains anything.
TwrpVerdict Verdict(RecoveryOutcome outcome, const QString& reason, QStringList lines = {}) {
    return {outcome, reason, std::move(lines)};
}

}  // namespace

TwrpVerdict ParseTwrpVerdict(const QString& log, const QString& baseline, TwrpAction action,
                             const QString& subject) {
    // Equal texts, including both empty, mean TWRP wrote nothing since the baseline. This must
    // come before the prefix test below, which an equal log would also pass.
    if (log == baseline) {
        return Verdict(RecoveryOutcome::NotRun, QStringLiteral("TWRP has not run the script yet"));
    }
    // A non-empty log that is a proper prefix of the baseline was read short, so nothing about the
    // job can be told from it.
    if (!log.isEmpty() && baseline.startsWith(log)) {
        return Verdict(RecoveryOutcome::Unknown,
                       QStringLiteral("the log read is shorter than the one from before"));
    }
    // Only a log that extends the baseline is trimmed. For example, baseline "A\nB\n" and log
    // "A\nB\nC\n" give "C\n". A log that does not start with the baseline, or an empty baseline,
    // is judged whole.
    const QString fresh =
        !baseline.isEmpty() && log.startsWith(baseline) ? log.mid(baseline.size()) : log;
    const QStringList lines = Lines(fresh);

    QString start;
    QString success;
    // start is the text that opens the action's section. success is only used for Backup and
    // Restore; Install uses the installDone pattern below instead.
    switch (action) {
        case TwrpAction::Install:
            start = QStringLiteral("Installing zip file '%1'").arg(subject);
            success = QStringLiteral("Updater process ended with RC=0");
            break;
        case TwrpAction::Backup:
            start = QStringLiteral("[BACKUP STARTED]");
            success = QStringLiteral("[BACKUP COMPLETED IN");
            break;
        case TwrpAction::Restore:
            start = QStringLiteral("[RESTORE STARTED]");
            success = QStringLiteral("[RESTORE COMPLETED IN");
            break;
    }
    // Searches backwards and stops at the first hit, so only the last start of the action counts
    // and an earlier attempt in the same text is ignored.
    qsizetype from = -1;
    for (qsizetype i = lines.size() - 1; i >= 0 && from < 0; --i) {
        if (lines[i].contains(start)) {
            from = i;
        }
    }
    // Looks at all new lines, not only the action's section, because the script's end may come
    // after any step.
    const bool scriptDone = std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.trimmed().endsWith(kScriptDone);
    });
    if (from < 0) {
        // An earlier line of the script failed, so TWRP never got to this action.
        if (scriptDone) {
            // With no section to narrow to, the failure lines are taken from all of the new text.
            return Verdict(RecoveryOutcome::Failed,
                           QStringLiteral("TWRP ended the script without starting this step"),
                           FailureLines(lines));
        }
        return Verdict(RecoveryOutcome::Unknown,
                       QStringLiteral("the log ends before TWRP started this step"));
    }
    // Runs from the last start line through the end of the new text.
    const QStringList section = lines.mid(from);
    // Only TWRP's own result lines decide: a working TWRP prints "E:" and "Failed to unmount"
    // lines on its way (optional partitions, busy mounts).
    static const QRegularExpression installFailed(QStringLiteral(
        R"(process ended with (ERROR: (-?\d+)|signal)|^E?:?Error (installing|flashing) zip|)"
        R"(Zip signature verification failed|^Unable to locate zip file)"));
    // Either line counts as a successful install: the updater's exit code 0 or TWRP's own "script
    // succeeded" message.
    static const QRegularExpression installDone(
        QStringLiteral(R"(Updater process ended with RC=0|script succeeded: result was)"));
    // Failure lines for backup and restore, checked from the same section. A plain "E:" line does
    // not count as failure here.
    static const QRegularExpression otherFailed(
        QStringLiteral(R"(^Backup Failed|process ended with (ERROR|signal)|Digest failed to match|)"
                       R"(MD5 failed to match|^E:Unable to locate backup folder|)"
                       R"(Unable to use OpenRecoveryScript to restore)"));
    // The first decisive line wins, and success is tested before failure on each line. So "Updater
    // process ended with RC=0" followed later by an error line still gives Done.
    for (const QString& line : section) {
        // Install uses the installDone pattern. Backup and Restore use a plain substring such as
        // "[BACKUP COMPLETED IN", which the action's elapsed time follows.
        if (action == TwrpAction::Install ? installDone.match(line).hasMatch()
                                          : line.contains(success)) {
            return Verdict(RecoveryOutcome::Done, QStringLiteral("TWRP reports success"));
        }
        const bool failed = action == TwrpAction::Install ? installFailed.match(line).hasMatch()
                                                          : otherFailed.match(line).hasMatch();
        if (failed) {
            // The reason text depends on the action, and the failure lines come from this section
            // only.
            return Verdict(RecoveryOutcome::Failed,
                           action == TwrpAction::Install
                               ? QStringLiteral("TWRP could not install the package")
                           : action == TwrpAction::Backup ? QStringLiteral("TWRP's backup failed")
                                                          : QStringLiteral("TWRP's restore failed"),
                           FailureLines(section));
        }
    }
    // The section has no result line, yet the script has ended, so TWRP skipped or lost the
    // result.
    if (scriptDone) {
        return Verdict(RecoveryOutcome::Failed,
                       QStringLiteral("TWRP ended the script without reporting success"),
                       FailureLines(section));
    }
    // There is no result line and no end of script, so the log is still being written or was read
    // part-way.
    return Verdict(RecoveryOutcome::Unknown,
                   QStringLiteral("the log ends before TWRP finished this step"));
}

TwrpLogRead ReadTwrpLog(const QString& serial, bool inRecovery, bool cachePresent) {
    TwrpLogRead read;
    if (inRecovery) {
        // The shell protocol gives the text as written; a complaint comes instead of it.
        read.text = AdbShell(serial, {QStringLiteral("cat"), QStringLiteral("/tmp/recovery.log")},
                             kShortAdbLimit * 10);
        // A complaint is one line of cat's or adb's; a log line may well mention a missing file.
        const bool complaint = read.text.startsWith(QLatin1String("error:")) ||
                               read.text.startsWith(QLatin1String("cat: ")) ||
                               read.text.startsWith(QLatin1String("/tmp/recovery.log: "));
        // Only these three prefixes count as a failed read. Any other text, even an empty one, is
        // taken as the complete log.
        read.complete = !complaint;
        if (!read.complete) {
            // The complaint moves to error and the text is cleared, so the complaint is never
            // parsed as log lines.
            read.error = read.text.trimmed();
            read.text.clear();
        }
        return read;
    }
    // Without /cache, the copy kept under /data is pulled instead.
    const QString kept = cachePresent ? QStringLiteral("/cache/recovery/log.gz")
                                      : QStringLiteral("/data/recovery/log.gz");
    // QTemporaryFile replaces XXXXXX with a unique part and removes the file when local goes out
    // of scope.
    QTemporaryFile local(PrivateTempFolder() + QStringLiteral("/twrplog-XXXXXX.gz"));
    if (!local.open()) {
        read.error = QStringLiteral("cannot make a temporary file: %1").arg(local.errorString());
        return read;
    }
    // Closed so that adb pull can write to the path. The object still owns the file and deletes it
    // when this function returns.
    local.close();
    const QString output = AdbPull(serial, kept, local.fileName());
    // If the pull did not complete, its own output, trimmed, becomes the error.
    if (!AdbTransferCompleted(output)) {
        read.error = output.trimmed();
        return read;
    }
    QFile file(local.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = file.errorString();
        return read;
    }
    // The whole file is read into memory and then unpacked up to Gunzip's default output limit.
    const GunzipResult unpacked = Gunzip(file.readAll());
    // Invalid UTF-8 bytes become replacement characters instead of stopping the read.
    read.text = QString::fromUtf8(unpacked.data);
    // Unpacked text is kept even when the data was damaged or cut, with complete false and the
    // reason in error.
    read.complete = unpacked.complete;
    read.error = unpacked.error;
    return read;
}

// Inflates into a 64 KiB stack buffer again and again, appending each round's output, until the
// stream ends, an error occurs or the size limit is passed.
GunzipResult Gunzip(const QByteArray& gz, qint64 maxBytes) {
    GunzipResult result;
    // Zero-initialised so that zalloc, zfree and opaque are null, which makes zlib use its default
    // allocators.
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header and trailer rather than zlib's own.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        result.error = QStringLiteral("cannot start decompression");
        return result;
    }
    // zlib's next_in is declared non-const, but inflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.constData()));
    stream.avail_in = uInt(gz.size());
    char buffer[64 * 1024];
    int status = Z_OK;
    while (true) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // The number of bytes inflate wrote into the buffer during this round.
        const qsizetype produced = qsizetype(sizeof buffer - stream.avail_out);
        // Checked before appending, so data never grows beyond maxBytes. For example, with
        // maxBytes 100, 90 bytes held and 20 produced, the round is dropped and complete stays
        // false.
        if (result.data.size() + produced > maxBytes) {
            result.error = QStringLiteral("the log is larger than %1 bytes").arg(maxBytes);
            break;
        }
        result.data.append(buffer, produced);
        // Z_STREAM_END closes one gzip member, not necessarily the whole file.
        if (status == Z_STREAM_END) {
            // A file may hold several gzip members one after the other.
            if (stream.avail_in > 0 && inflateReset(&stream) == Z_OK) {
                continue;
            }
            result.complete = true;
            break;
        }
        // Any error status, or a round with no input left and no output made, stops the loop. Only
        // Z_DATA_ERROR is reported as damage; everything else is reported as data that ends early.
        if (status != Z_OK || (stream.avail_in == 0 && produced == 0)) {
            result.error = status == Z_DATA_ERROR ? QStringLiteral("the gzip data is damaged")
                                                  : QStringLiteral("the gzip data ends early");
            break;
        }
    }
    // Runs on every exit after a successful init, including the size-limit break, to free zlib's
    // state.
    inflateEnd(&stream);
    return result;
}

}  // namespace kf
