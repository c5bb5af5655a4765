/*
 * Exercises ParseTwrpVerdict, which turns a recovery log, a baseline copy of that log read
 * earlier, an action and a package path into an outcome and the lines that explain it. It also
 * exercises Gunzip, which unpacks a gzip log and says whether it reached the end. The verdict
 * cases are assembled from three canned runs: kOld serves as the baseline, while kInstalled and
 * kRejected are new runs appended to it. A local Gzip helper built on zlib makes real compressed
 * input, so the Gunzip test can cut it, damage it and join it. Cut logs are expected to give
 * Unknown, never Failed; only the recovery's own result lines make a step fail.
 */
#include "parsers/twrplog.h"
#include "recovery/twrp/twrplogread.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace kf {
namespace {

// Each canned run installs this exact path, so its install and error lines refer to the package
// being judged.
const QString kPackage = QStringLiteral("/sdcard/KestrelFlasher/rom.zip");

// The lines TWRP writes for one script run.
const char kOld[] =
    "Starting TWRP 3.7.0_12 on Mon Dec 14 09:00:00 2026\n"
    "Installing zip file '/sdcard/KestrelFlasher/rom.zip'\n"
    "Updater process ended with ERROR: 7\n"
    "Error installing zip file '/sdcard/KestrelFlasher/rom.zip'\n"
    "Done processing script file\n";
// A success run: the updater ends with RC=0 and the script finishes, with no error lines. At 152
// bytes a copy, it is also the payload of the Gunzip test.
const char kInstalled[] =
    "Processing AOSP recovery commands...\n"
    "Installing zip file '/sdcard/KestrelFlasher/rom.zip'\n"
    "I:Updater process ended with RC=0\n"
    "Done processing script file\n";
// A rejected run whose three middle lines are the ones the verdict keeps, as checked after the
// loop.
const char kRejected[] =
    "Installing zip file '/sdcard/KestrelFlasher/rom.zip'\n"
    "E:This package is for device: falcon; this device is kite.\n"
    "Updater process ended with ERROR: 7\n"
    "Error installing zip file '/sdcard/KestrelFlasher/rom.zip'\n"
    "Done processing script file\n";

TEST(TwrpVerdict, JudgedAfterTheBaselineFromTheLastStart) {
    // baseline is the log as read before the action; why names the case in the failure message.
    struct Case {
        QString log;
        QString baseline;
        TwrpAction action;
        RecoveryOutcome outcome;
        const char* why;
    };
    // kOld plays the log left over from an earlier, failed install, so its ERROR lines must not
    // leak into new verdicts.
    const QString old = QString::fromUtf8(kOld);
    // Rules these cases fix: a log that begins with the baseline is judged only after it, while
    // one that does not is judged whole; the last install attempt decides; a log equal to the
    // baseline is NotRun, but one shorter than it, or one cut before any result line, is Unknown;
    // an error line followed by the end-of-script line is Failed even with no install line; a
    // restore's completed marker alone is Done.
    const Case cases[] = {
        {old + QString::fromUtf8(kInstalled), old, TwrpAction::Install, RecoveryOutcome::Done,
         "an earlier failure before the baseline does not count"},
        {QString::fromUtf8(kInstalled), old, TwrpAction::Install, RecoveryOutcome::Done,
         "a new log is judged whole"},
        {old + QString::fromUtf8(kRejected), old, TwrpAction::Install, RecoveryOutcome::Failed,
         "rejected"},
        {QString::fromUtf8(kRejected) + QString::fromUtf8(kInstalled),
         {},
         TwrpAction::Install,
         RecoveryOutcome::Done,
         "the last attempt counts"},
        {old, old, TwrpAction::Install, RecoveryOutcome::NotRun, "unchanged log"},
        {old.left(old.indexOf(QStringLiteral("Done"))), old, TwrpAction::Install,
         RecoveryOutcome::Unknown, "the old log read cut short holds no new verdict"},
        {old + QStringLiteral("Installing zip file '") + kPackage + QStringLiteral("'\n"), old,
         TwrpAction::Install, RecoveryOutcome::Unknown, "cut log"},
        {old + QStringLiteral("E:Unable to wipe '/data'\nDone processing script file\n"), old,
         TwrpAction::Install, RecoveryOutcome::Failed, "an earlier line stopped the script"},
        {old + QStringLiteral("Formatting Cache using make_ext4fs...\n"), old, TwrpAction::Install,
         RecoveryOutcome::Unknown, "cut before the install"},
        {QStringLiteral("[BACKUP STARTED]\n * Backup Folder: /data/media/0/TWRP/BACKUPS/X/b\n"
                        "[BACKUP COMPLETED IN 42 SECONDS]\nDone processing script file\n"),
         {},
         TwrpAction::Backup,
         RecoveryOutcome::Done,
         "backup"},
        {QStringLiteral("[BACKUP STARTED]\ncreateTarFork() process ended with ERROR: 255\n"
                        "Backup Failed\nDone processing script file\n"),
         {},
         TwrpAction::Backup,
         RecoveryOutcome::Failed,
         "backup failed"},
        {QStringLiteral("[BACKUP STARTED]\nBacking up System...\n"),
         {},
         TwrpAction::Backup,
         RecoveryOutcome::Unknown,
         "backup cut"},
        {QStringLiteral("[RESTORE STARTED]\nRestoring System...\n"
                        "[RESTORE COMPLETED IN 12 SECONDS]\n"),
         {},
         TwrpAction::Restore,
         RecoveryOutcome::Done,
         "restore"},
        {QStringLiteral("[RESTORE STARTED]\nE:Unable to locate 'system.ext4.win'\n"
                        "Done processing script file\n"),
         {},
         TwrpAction::Restore,
         RecoveryOutcome::Failed,
         "restore failed"},
    };
    // Only the outcome is checked in the loop; the kept lines are checked once, for the rejected
    // run.
    for (const Case& c : cases) {
        EXPECT_EQ(ParseTwrpVerdict(c.log, c.baseline, c.action, kPackage).outcome, c.outcome)
            << c.why;
    }
    // kOld holds its own ERROR and Error installing lines, so getting back exactly three lines
    // shows that nothing before the baseline was read. The new run's Installing and Done lines are
    // not kept either.
    const TwrpVerdict rejected =
        ParseTwrpVerdict(old + QString::fromUtf8(kRejected), old, TwrpAction::Install, kPackage);
    EXPECT_EQ(rejected.lines,
              QStringList({QStringLiteral("E:This package is for device: falcon; this device "
                                          "is kite."),
                           QStringLiteral("Updater process ended with ERROR: 7"),
                           QStringLiteral("Error installing zip file '") + kPackage +
                               QStringLiteral("'")}));
}

// TWRP's answers as real phones print them: the noise of a working TWRP never fails a step, and
// only TWRP's own result lines do.
TEST(TwrpVerdict, RealAnswersNoisySuccessesAndRealFailures) {
    // The package that every install case below names; the backup and restore cases pass no
    // subject.
    const QString bacon = QStringLiteral("/sdcard/Download/cm-13.0.zip");
    // Real output: a success line glued to the end line with no newline still counts; mount and
    // unmount errors from a working recovery are noise, so a backup still running stays Unknown; a
    // restore's tar error or digest mismatch is Failed even before any end line.
    const struct {
        const char* why;
        QString log;
        TwrpAction action;
        QString subject;
        RecoveryOutcome outcome;
    } cases[] = {
        {"install glued to the end line",
         "Installing zip file '/sdcard/Download/cm-13.0.zip'\nUnmounting System...\n"
         "Writing radio image...\nscript succeeded: result was [t]Done processing script file\n",
         TwrpAction::Install, bacon, RecoveryOutcome::Done},
        {"incompatible data",
         "Installing zip file '/sdcard/Download/cm-13.0.zip'\nCan't install this package on top "
         "of incompatible data.\nUpdater process ended with ERROR: 7\nError installing zip file "
         "'/sdcard/Download/cm-13.0.zip'\nDone processing script file\n",
         TwrpAction::Install, bacon, RecoveryOutcome::Failed},
        {"mount noise in a good install",
         "Installing zip file '/sdcard/Download/cm-13.0.zip'\nfailed to mount "
         "/dev/block/by-name/userdata at /data :Device or resource busy\nE:Unable to mount "
         "'/usb_otg'\nscript succeeded: result was [/system]\n",
         TwrpAction::Install, bacon, RecoveryOutcome::Done},
        {"unresolvable path",
         "Installing zip file '/sdcard/Download/cm-13.0.zip'\nUnable to locate zip file "
         "'/sdcard/Download/cm-13.0.zip'.\nE:Error installing zip file "
         "'/sdcard/Download/cm-13.0.zip'\nDone processing script file\n",
         TwrpAction::Install, bacon, RecoveryOutcome::Failed},
        {"backup running with noise",
         "[BACKUP STARTED]\n * Backup Folder: /data/media/0/TWRP/BACKUPS/X/b\nFailed to unmount "
         "'/system_root' (Device or resource busy)\nE:Unable to mount '/usb_otg'\nBacking up "
         "System...\n",
         TwrpAction::Backup,
         {},
         RecoveryOutcome::Unknown},
        {"backup done with noise",
         "[BACKUP STARTED]\nFailed to unmount '/system_root' (Device or resource busy)\n"
         "[2154 MB TOTAL BACKED UP]\n[BACKUP COMPLETED IN 95 SECONDS]\nDone processing script "
         "file\n",
         TwrpAction::Backup,
         {},
         RecoveryOutcome::Done},
        {"restore: tar ended with an error",
         "[RESTORE STARTED]\nRestoring Data...\nextractTarFork() process ended with ERROR: 255\n",
         TwrpAction::Restore,
         {},
         RecoveryOutcome::Failed},
        {"restore: digest mismatch",
         "[RESTORE STARTED]\nVerifying Digest\nDigest failed to match on 'data.ext4.win'.\n",
         TwrpAction::Restore,
         {},
         RecoveryOutcome::Failed},
    };
    // No baseline is passed, so each log is judged whole.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTwrpVerdict(c.log, {}, c.action, c.subject).outcome, c.outcome) << c.why;
    }
}

// Compresses data into one gzip member in memory, for Gunzip to read back.
QByteArray Gzip(const QByteArray& data) {
    z_stream stream{};
    // A window-bits value of 16 + MAX_WBITS makes zlib write a gzip header and trailer instead of
    // the zlib wrapper.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the most output this input can need, so a single deflate call with
    // Z_FINISH completes the stream in this buffer.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Shrink to the bytes deflate actually wrote.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

TEST(Gunzip, WholeCutDamagedAndTooLarge) {
    // 2000 copies of the 152-byte success run make a 304,000-byte log.
    const QByteArray log = QByteArray(kInstalled).repeated(2000);
    const QByteArray gz = Gzip(log);
    GunzipResult whole = Gunzip(gz);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.data, log);
    // Two members one after the other, as appended logs are.
    EXPECT_EQ(Gunzip(gz + Gzip("tail\n")).data, log + "tail\n");

    // Half the compressed bytes drops the trailer, so the result must be incomplete with an error
    // message, and whatever was unpacked must be a prefix of the log.
    const GunzipResult cut = Gunzip(gz.left(gz.size() / 2));
    EXPECT_FALSE(cut.complete);
    EXPECT_FALSE(cut.error.isEmpty());
    EXPECT_TRUE(log.startsWith(cut.data));
    // What a cut log holds is judged unknown, never failed.
    EXPECT_NE(
        ParseTwrpVerdict(QString::fromUtf8(cut.data), {}, TwrpAction::Install, kPackage).outcome,
        RecoveryOutcome::Failed);

    // Inverting every bit of one byte inside the stream must also leave the result incomplete.
    QByteArray damaged = gz;
    damaged[20] = char(~damaged[20]);
    EXPECT_FALSE(Gunzip(damaged).complete);
    // Text that is not gzip and empty input are both incomplete rather than read as an empty log.
    EXPECT_FALSE(Gunzip("plain text, not gzip").complete);
    EXPECT_FALSE(Gunzip({}).complete);
    // With a second argument of 1024, far below the 304,000 unpacked bytes, the whole log is
    // treated as too large and the result is incomplete.
    EXPECT_FALSE(Gunzip(gz, 1024).complete);
}

}  // namespace
}  // namespace kf
