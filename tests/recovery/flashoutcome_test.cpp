/*
 * Checks the package check and the texts of recovery's verdicts, without a phone. CheckRomPackage
 * is given zips that WriteRomPackage builds with installer entries left out or moved, a zip cut
 * short, a text file, a missing path, a folder and an empty path, and each must map to its
 * RomPackageProblem. RomPackageProblemText must be empty for None and only for None, in both
 * languages. RecoveryVerdictText must give a non-empty first line for every outcome and task, in
 * both languages.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "recovery/recoveryverdict.h"
#include "recovery/romcheck.h"
#include "support/rompackage.h"

namespace {

using kf::RomPackageProblem;

TEST(RomCheck, OnlyAZipWithAnInstallerPasses) {
    QTemporaryDir tmp;
    // Writes the package into the temporary folder and returns its path; a failed write is
    // recorded as a test failure, but the path is still returned.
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
    // Puts the installer entries directly under META-INF/, which the check must not accept as an
    // installer.
    elsewhere.installerFolder = "META-INF/";

    const QString good = package("good.zip", {});
    // A download cut short: the archive's directory at the end is missing.
    const QString truncated = tmp.filePath(QStringLiteral("truncated.zip"));
    // A 200000-byte package cut to 150000 bytes loses its end, where a zip keeps its central
    // directory, so it is NotZip.
    QFile::copy(package("big.zip", kftest::RomPackage{.exactSize = 200000}), truncated);
    QFile cut(truncated);
    ASSERT_TRUE(cut.resize(150000));
    const QString text = tmp.filePath(QStringLiteral("notes.zip"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // Starts with the zip signature letters PK, yet is no archive.
    notes.write("PK but not a zip at all\n");
    notes.close();

    // One of update-binary and updater-script is enough to pass; a folder and an empty path both
    // count as Missing.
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

TEST(RecoveryVerdict, EveryOutcomeHasAFirstLineInBothLanguages) {
    using kf::RecoveryVerdict;
    for (const auto outcome :
         {RecoveryVerdict::Succeeded, RecoveryVerdict::Failed, RecoveryVerdict::NotRun,
          RecoveryVerdict::Unreadable, RecoveryVerdict::NotBack, RecoveryVerdict::Stopped}) {
        for (const auto task :
             {kf::RecoveryTask::Flash, kf::RecoveryTask::Backup, kf::RecoveryTask::Restore}) {
            // chinese true asks for the Chinese text, false for the English; {outcome, {}} is a
            // verdict with empty details.
            for (const bool chinese : {true, false}) {
                const QStringList text = kf::RecoveryVerdictText(task, {outcome, {}}, chinese);
                ASSERT_FALSE(text.isEmpty()) << int(outcome);
                EXPECT_FALSE(text.first().isEmpty()) << int(outcome);
            }
        }
    }
}

}  // namespace
