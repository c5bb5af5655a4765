#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "recovery/flashverdict.h"
#include "recovery/romcheck.h"
#include "support/rompackage.h"

namespace {

using kf::FlashVerdict;
using kf::RomPackageProblem;

TEST(RomCheck, OnlyAZipWithAnInstallerPasses) {
    QTemporaryDir tmp;
    auto package = [&](const char* name, const kftest::RomPackage& p) {
        const QString path = tmp.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(kftest::WriteRomPackage(path, p));
        return path;
    };
    kftest::RomPackage binaryOnly;
    binaryOnly.updaterScriptEntry = false;
    kftest::RomPackage scriptOnly;
    scriptOnly.updateBinary = false;
    kftest::RomPackage none;
    none.updateBinary = none.updaterScriptEntry = false;
    kftest::RomPackage elsewhere;
    elsewhere.installerFolder = "META-INF/";

    const QString good = package("good.zip", {});
    // A download cut short: the archive's directory at the end is missing.
    const QString truncated = tmp.filePath(QStringLiteral("truncated.zip"));
    QFile::copy(package("big.zip", kftest::RomPackage{.exactSize = 200000}), truncated);
    QFile cut(truncated);
    ASSERT_TRUE(cut.resize(150000));
    const QString text = tmp.filePath(QStringLiteral("notes.zip"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("PK but not a zip at all\n");
    notes.close();

    const struct {
        QString path;
        RomPackageProblem expected;
    } cases[] = {
        {good, RomPackageProblem::None},
        {package("binary.zip", binaryOnly), RomPackageProblem::None},
        {package("script.zip", scriptOnly), RomPackageProblem::None},
        {package("none.zip", none), RomPackageProblem::NoInstaller},
        {package("elsewhere.zip", elsewhere), RomPackageProblem::NoInstaller},
        {truncated, RomPackageProblem::NotZip},
        {text, RomPackageProblem::NotZip},
        {tmp.filePath(QStringLiteral("absent.zip")), RomPackageProblem::Missing},
        {tmp.path(), RomPackageProblem::Missing},
        {QString(), RomPackageProblem::Missing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kf::CheckRomPackage(c.path), c.expected) << c.path.toStdString();
        // Every refusal has words in both languages.
        EXPECT_EQ(kf::RomPackageProblemText(c.expected, true).isEmpty(),
                  c.expected == RomPackageProblem::None);
        EXPECT_EQ(kf::RomPackageProblemText(c.expected, false).isEmpty(),
                  c.expected == RomPackageProblem::None);
    }
}

TEST(FlashVerdict, ReadFromRecoveryLogs) {
    const QString ours = QStringLiteral("/sdcard/KestrelFlasher/rom.zip");
    const QString head = QStringLiteral(
        "Starting recovery on Tue Jul  5 12:13:41 2011\nClockworkMod Recovery v5.0.2.0\n"
        "E:Can't mount /cache/recovery/log\n");
    const QString install = QStringLiteral(
        "-- Installing: /sdcard/KestrelFlasher/rom.zip\nFinding update package...\n"
        "Opening update package...\nInstalling update...\n");
    const struct {
        const char* what;
        QString log;
        QString path;
        FlashVerdict::Outcome outcome;
        QStringList errors;
    } cases[] = {
        {"completed",
         head + install + "Install from sdcard complete.\n",
         ours,
         FlashVerdict::Installed,
         {}},
        {"completed, CR LF and noise after",
         QString(head + install + "Install from sdcard complete.\nE:Can't open /cache/x\n")
             .replace("\n", "\r\n"),
         ours,
         FlashVerdict::Installed,
         {}},
        {"status 7",
         head + install +
             "assert failed: getprop(\"ro.product.device\") == \"bravo\"\n"
             "E:Error in /sdcard/KestrelFlasher/rom.zip\n(Status 7)\n"
             "Installation aborted.\n",
         ours,
         FlashVerdict::Failed,
         {"E:Error in /sdcard/KestrelFlasher/rom.zip", "Installation aborted."}},
        {"cannot open",
         head + "-- Installing: /sdcard/KestrelFlasher/rom.zip\nFinding update package...\n"
                "E:Can't open /sdcard/KestrelFlasher/rom.zip\n(bad)\nInstallation aborted.\n",
         ours,
         FlashVerdict::Failed,
         {"E:Can't open /sdcard/KestrelFlasher/rom.zip", "Installation aborted."}},
        {"log ends mid-install", head + install, ours, FlashVerdict::Failed, {}},
        {"another package completed, ours aborted",
         head + "-- Installing: /sdcard/other.zip\nInstall from sdcard complete.\n" + install +
             "E:Error in /sdcard/KestrelFlasher/rom.zip\nInstallation aborted.\n",
         ours,
         FlashVerdict::Failed,
         {"E:Error in /sdcard/KestrelFlasher/rom.zip", "Installation aborted."}},
        {"only another package",
         head + "-- Installing: /sdcard/other.zip\nInstall from sdcard complete.\n",
         ours,
         FlashVerdict::NotInstalled,
         {"E:Can't mount /cache/recovery/log"}},
        {"stopped before the install",
         head + "Backing up to /sdcard/clockworkmod/backup/x...\n"
                "E:Error while backing up system image!\nE:Error in extendedcommand; stopped.\n",
         ours,
         FlashVerdict::NotInstalled,
         {"E:Can't mount /cache/recovery/log", "E:Error while backing up system image!",
          "E:Error in extendedcommand; stopped."}},
        {"empty", QString(), ours, FlashVerdict::NotInstalled, {}},
        {"whole log, completed",
         head + install + "Install from sdcard complete.\n",
         QString(),
         FlashVerdict::Installed,
         {}},
        {"whole log, nothing installed",
         head,
         QString(),
         FlashVerdict::NotInstalled,
         {"E:Can't mount /cache/recovery/log"}},
    };
    for (const auto& c : cases) {
        const FlashVerdict verdict = kf::ParseFlashVerdict(c.log, c.path);
        EXPECT_EQ(verdict.outcome, c.outcome) << c.what;
        EXPECT_EQ(verdict.errors, c.errors) << c.what;
    }
}

}  // namespace
