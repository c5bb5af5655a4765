// The path each job takes on each kind of phone, and the one verdict every path reports.
#include <gtest/gtest.h>

#include "recovery/pathverdict.h"
#include "recovery/recoverypath.h"

namespace kf {
namespace {

// Uses the shape ShapeForSdk gives for SDK 10, unchanged.
PhoneShape Phone2011() {
    return ShapeForSdk(10);
}

// Builds a current phone on top of ShapeForSdk, with su and recovery as given and the emulated
// storage path. cacheRecovery is set to the opposite of ab, so an A/B phone has no /cache recovery
// folder.
PhoneShape Today(int sdk, SuFlavour su, RecoveryKind recovery, bool ab = true) {
    PhoneShape shape = ShapeForSdk(sdk);
    shape.su = su;
    shape.recovery = recovery;
    shape.ab = ab;
    shape.cacheRecovery = !ab;
    shape.sdcardPath = QStringLiteral("/storage/emulated/0");
    return shape;
}

// In each case, chineseHas is a piece the Chinese text must contain, method is checked only when
// ok is true, and evidence stays empty unless the case lists its three flags.
struct PathCase {
    const char* name;
    PhoneShape shape;
    MethodRequest request;
    RecoveryTask task;
    bool ok;
    RecoveryMethod method;
    const char* chineseHas;  // in the one line shown
    TwrpEvidence evidence = {};
};

TEST(RecoveryPathTest, ChoosesWhatCanWorkOnEachPhone) {
    // twrpRooted is an A/B SDK 33 phone with SuFlavour::dashC and TWRP named; stock13 is the same
    // phone with neither, and pie is an unrooted SDK 28 phone that is not A/B.
    const PhoneShape twrpRooted = Today(33, SuFlavour::dashC, RecoveryKind::twrp);
    const PhoneShape stock13 = Today(33, SuFlavour::none, RecoveryKind::unknown);
    const PhoneShape pie = Today(28, SuFlavour::none, RecoveryKind::unknown, false);
    // An SDK 19 phone that is not A/B, with adbd root and ClockworkMod named. abCwm is the same
    // phone without cacheRecovery, which shows that the script method needs /cache/recovery.
    PhoneShape cwmNamed = Today(19, SuFlavour::adbdRoot, RecoveryKind::clockworkMod, false);
    PhoneShape abCwm = cwmNamed;
    abCwm.cacheRecovery = false;
    // In these cases the evidence flags act separately. The first flag alone takes Auto and
    // TwrpScript through TWRP on the rooted phone, and the first two together do so for the
    // unrooted one. The third alone sends Auto to sideload and refuses Twrp.
    const PathCase cases[] = {
        {"2011 phone flashes by the script", Phone2011(), MethodRequest::Auto, RecoveryTask::Flash,
         true, RecoveryMethod::Script, "ClockworkMod"},
        {"2011 phone backs up by the script", Phone2011(), MethodRequest::Auto,
         RecoveryTask::Backup, true, RecoveryMethod::Script, "备份"},
        {"ClockworkMod named on a newer phone", cwmNamed, MethodRequest::Auto,
         RecoveryTask::Restore, true, RecoveryMethod::Script, "还原"},
        {"script without /cache", abCwm, MethodRequest::Script, RecoveryTask::Flash, false,
         RecoveryMethod::Script, "/cache/recovery"},
        // TWRP's folder alone is no evidence: a flash sideloads and offers TWRP.
        {"TWRP folder only: a flash sideloads", twrpRooted, MethodRequest::Auto,
         RecoveryTask::Flash, true, RecoveryMethod::Sideload, "可选择通过TWRP刷入"},
        {"TWRP seen: a flash goes through TWRP",
         twrpRooted,
         MethodRequest::Auto,
         RecoveryTask::Flash,
         true,
         RecoveryMethod::Twrp,
         "通过 TWRP 刷入",
         {true, false, false}},
        {"in TWRP now, unrooted",
         stock13,
         MethodRequest::Auto,
         RecoveryTask::Restore,
         true,
         RecoveryMethod::Twrp,
         "通过 TWRP 还原",
         {true, true, false}},
        {"TWRP folder: a backup confirms TWRP first", twrpRooted, MethodRequest::Auto,
         RecoveryTask::Backup, true, RecoveryMethod::Twrp, "不是则不做任何改动"},
        {"rooted TWRP phone may still sideload", twrpRooted, MethodRequest::Sideload,
         RecoveryTask::Flash, true, RecoveryMethod::Sideload, "ADB sideload"},
        {"unrooted Android 13 sideloads", stock13, MethodRequest::Auto, RecoveryTask::Flash, true,
         RecoveryMethod::Sideload, "手机会自动进入 sideload 模式"},
        {"unrooted Android 13 cannot back up", stock13, MethodRequest::Auto, RecoveryTask::Backup,
         false, RecoveryMethod::Script, "需要 TWRP"},
        {"sideload never restores", stock13, MethodRequest::Sideload, RecoveryTask::Restore, false,
         RecoveryMethod::Script, "只能刷入"},
        {"TWRP asked without root: live needs none", Today(33, SuFlavour::none, RecoveryKind::twrp),
         MethodRequest::Twrp, RecoveryTask::Flash, true, RecoveryMethod::Twrp, "TWRP"},
        {"TWRP asked of a phone in another recovery",
         stock13,
         MethodRequest::Twrp,
         RecoveryTask::Flash,
         false,
         RecoveryMethod::Script,
         "不是TWRP",
         {false, false, true}},
        {"in another recovery: auto sideloads",
         stock13,
         MethodRequest::Auto,
         RecoveryTask::Flash,
         true,
         RecoveryMethod::Sideload,
         "sideload",
         {false, false, true}},
        {"TWRP's script file without evidence", twrpRooted, MethodRequest::TwrpScript,
         RecoveryTask::Flash, false, RecoveryMethod::Script, "TWRP脚本"},
        {"TWRP's script file on a phone seen in TWRP",
         twrpRooted,
         MethodRequest::TwrpScript,
         RecoveryTask::Backup,
         true,
         RecoveryMethod::Twrp,
         "TWRP脚本",
         {true, false, false}},
        {"script asked of a phone of today", stock13, MethodRequest::Script, RecoveryTask::Flash,
         false, RecoveryMethod::Script, "ClockworkMod"},
        {"Android 9 without root sideloads from the menu", pie, MethodRequest::Auto,
         RecoveryTask::Flash, true, RecoveryMethod::Sideload, "Apply update from ADB"},
    };
    // SCOPED_TRACE adds the case name to every failure inside the loop.
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // evidence is passed explicitly here, while the calls after the loop leave it out and rely
        // on its default.
        const RecoveryPath path = ChooseRecoveryPath(c.shape, c.request, c.task, c.evidence);
        EXPECT_EQ(path.ok, c.ok);
        // A refused path may carry any method, but it still needs both texts.
        if (c.ok) {
            EXPECT_EQ(path.method, c.method);
        }
        // This is checked on refusals too, so the Chinese text carries the reason, such as 需要 TWRP
        // when an unrooted SDK 33 phone is asked to back up.
        EXPECT_TRUE(path.chinese.contains(QString::fromUtf8(c.chineseHas)))
            << path.chinese.toStdString();
        EXPECT_FALSE(path.english.isEmpty());
    }
    // manualSideload is false for the unrooted SDK 33 phone and true for the unrooted non-A/B SDK
    // 28 phone, whose text points to the menu. It is also true for SDK 22, even with adbd root.
    EXPECT_FALSE(
        ChooseRecoveryPath(stock13, MethodRequest::Auto, RecoveryTask::Flash).manualSideload);
    EXPECT_TRUE(ChooseRecoveryPath(pie, MethodRequest::Auto, RecoveryTask::Flash).manualSideload);
    // Before Android 6 adbd does not know the sideload target, root or not.
    EXPECT_TRUE(ChooseRecoveryPath(Today(22, SuFlavour::adbdRoot, RecoveryKind::unknown, false),
                                   MethodRequest::Auto, RecoveryTask::Flash)
                    .manualSideload);
}

// Only the five exact lower-case words parse; a capital, a trailing blank or an empty string gives
// a false result.
TEST(RecoveryPathTest, MethodWords) {
    EXPECT_EQ(ParseMethodRequest(QStringLiteral("auto")), MethodRequest::Auto);
    EXPECT_EQ(ParseMethodRequest(QStringLiteral("twrp")), MethodRequest::Twrp);
    EXPECT_EQ(ParseMethodRequest(QStringLiteral("sideload")), MethodRequest::Sideload);
    EXPECT_EQ(ParseMethodRequest(QStringLiteral("script")), MethodRequest::Script);
    EXPECT_EQ(ParseMethodRequest(QStringLiteral("twrp-script")), MethodRequest::TwrpScript);
    EXPECT_FALSE(ParseMethodRequest(QStringLiteral("TWRP ")));
    EXPECT_FALSE(ParseMethodRequest({}));
}

// One verdict for the callers: each path's own judgement keeps its reason.
TEST(PathVerdictTest, TwrpAndSideloadMapIntoTheOneVerdict) {
    // VerdictFromTwrp maps the TWRP judgement's outcome and keeps its error lines as the verdict's
    // errors.
    const RecoveryVerdict failed =
        VerdictFromTwrp({RecoveryOutcome::Failed,
                         QStringLiteral("the install failed"),
                         {QStringLiteral("Updater process ended with ERROR: 7")}});
    EXPECT_EQ(failed.outcome, RecoveryVerdict::Failed);
    EXPECT_EQ(failed.errors, QStringList{QStringLiteral("Updater process ended with ERROR: 7")});
    // Done and NotRun map straight to Succeeded and NotRun.
    EXPECT_EQ(VerdictFromTwrp({RecoveryOutcome::Done, {}, {}}).outcome, RecoveryVerdict::Succeeded);
    EXPECT_EQ(VerdictFromTwrp({RecoveryOutcome::NotRun, {}, {}}).outcome, RecoveryVerdict::NotRun);
    // TWRP's Unknown becomes Unreadable, and its text is the word unknown followed by the reason.
    const RecoveryVerdict cut =
        VerdictFromTwrp({RecoveryOutcome::Unknown, QStringLiteral("the log ends early"), {}});
    EXPECT_EQ(cut.outcome, RecoveryVerdict::Unreadable);
    EXPECT_EQ(RecoveryVerdictText(RecoveryTask::Flash, cut, false),
              (QStringList{QStringLiteral("unknown"), QStringLiteral("the log ends early")}));

    // A sideload that the recovery did not install is Failed, and the second text line puts "not
    // installed:" before the reason.
    const RecoveryVerdict rejected = VerdictFromSideload(
        {SideloadOutcome::NotInstalled, QStringLiteral("the recovery reported status 1")});
    EXPECT_EQ(rejected.outcome, RecoveryVerdict::Failed);
    const QStringList text = RecoveryVerdictText(RecoveryTask::Flash, rejected, false);
    ASSERT_EQ(text.size(), 2);
    EXPECT_EQ(text[1], QStringLiteral("not installed: the recovery reported status 1"));
    EXPECT_EQ(VerdictFromSideload({SideloadOutcome::Installed, {}}).outcome,
              RecoveryVerdict::Succeeded);
    // A sideload Unknown, like TWRP's, is Unreadable rather than Failed.
    EXPECT_EQ(
        VerdictFromSideload({SideloadOutcome::Unknown, QStringLiteral("no metadata")}).outcome,
        RecoveryVerdict::Unreadable);
}

}  // namespace
}  // namespace kf
