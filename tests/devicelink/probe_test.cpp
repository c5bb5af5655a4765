#include <gtest/gtest.h>

#include "devicelink/phoneinfo.h"
#include "support/standin.h"

namespace kf {
namespace {

const QString kDescription =
    QStringLiteral("falcon_x1-user 2.3.4 GRJ22 eng.builder.20110705.121341 release-keys");
const QString kKernel = QStringLiteral(
    "Linux version 2.6.35.7-perf-g1d4bb9a (builder@build-host) (gcc version 4.4.0 (GCC) ) #1 "
    "PREEMPT Tue Jul 5 12:13:41 CST 2011\r\n");

QString Crlf(QByteArray bytes) {
    return QString::fromUtf8(bytes.replace("\n", "\r\n"));
}

// The df command lines a probe sent to one phone, in order.
QStringList DfCommands(const kftest::StandIn& standIn, const QString& serial) {
    QStringList sent;
    for (const QStringList& call : standIn.Calls()) {
        if (call.value(1) == serial && call.contains(QStringLiteral("df"))) {
            sent << call.mid(3).join(QLatin1Char(' '));
        }
    }
    return sent;
}

// The rom path is set before probing so the tests can check that the probe leaves it alone.
PhoneInfo Probe(const QString& serial) {
    PhoneInfo info;
    info.strSerial = serial;
    info.strRomPath = QStringLiteral("/roms/keep.zip");
    ProbePhone(info);
    return info;
}

// The query order is fixed: nine getprop queries, the kernel version, remount (an adb command, not
// a shell one), the recovery log and then the two busybox df queries. Any reordering fails the
// comparison.
TEST(ProbePhone, QueriesInOrderAndKeepsOutputAsPrinted) {
    kftest::StandIn standIn;
    const QString serial = QStringLiteral("HT9CRP123");
    standIn.AddPhone(serial);
    const PhoneInfo info = Probe(serial);

    const QStringList s{QStringLiteral("-s"), serial, QStringLiteral("shell")};
    auto getprop = [&](const char* name) {
        return s + QStringList{QStringLiteral("getprop"), QLatin1String(name)};
    };
    const QList<QStringList> expected{
        getprop("ro.build.version.sdk"),
        getprop("ro.product.model"),
        getprop("ro.product.manufacturer"),
        getprop("ro.carrier"),
        getprop("ro.bootloader"),
        getprop("ro.build.version.release"),
        getprop("ro.build.description"),
        getprop("ro.build.fingerprint"),
        getprop("gsm.version.baseband"),
        s + QStringList{QStringLiteral("cat"), QStringLiteral("/proc/version")},
        {QStringLiteral("-s"), serial, QStringLiteral("remount")},
        s + QStringList{QStringLiteral("cat"), QStringLiteral("/cache/recovery/last_log")},
        s + QStringList{QStringLiteral("busybox"), QStringLiteral("df"), QStringLiteral("/data")},
        s + QStringList{QStringLiteral("busybox"), QStringLiteral("df"),
                        QStringLiteral("/mnt/sdcard/")},
    };
    EXPECT_EQ(standIn.Calls(), expected);

    EXPECT_EQ(info.nState, phoneAbsent) << "the probe leaves the state to the search";
    EXPECT_EQ(info.strSerial, serial);
    EXPECT_EQ(info.strRomPath, QStringLiteral("/roms/keep.zip"));
    // Texts are stored as printed, trailing CR LF included; the probe does no trimming.
    EXPECT_EQ(info.strModel, QStringLiteral("Falcon X1\r\n"));
    EXPECT_EQ(info.strManufacturer, QStringLiteral("Heron\r\n"));
    EXPECT_EQ(info.strCarrier, QStringLiteral("CN-CMCC\r\n"));
    EXPECT_EQ(info.strBootloader, QStringLiteral("0.35.2017\r\n"));
    EXPECT_EQ(info.strAndroidVersion, QStringLiteral("2.3.4\r\n"));
    EXPECT_EQ(info.strBuildDescription, kDescription + QStringLiteral("\r\n")) << "kept whole";
    EXPECT_EQ(info.strFingerprint,
              QStringLiteral("heron/falcon_x1/falcon:2.3.4/GRJ22/121341:user/release-keys\r\n"));
    EXPECT_EQ(info.strBaseband, QStringLiteral("32.49.00.32U_5.14.05.17\r\n"));
    EXPECT_EQ(info.strKernelVersion, kKernel);
    // For this longer text, ShortForDisplay keeps the first 50 characters and appends three dots.
    EXPECT_EQ(ShortForDisplay(kKernel), kKernel.left(50) + QStringLiteral("..."));
    EXPECT_EQ(info.strRooted, QStringLiteral("是"));
    // More than one read of the process runner, complete and in order.
    const QString log = Crlf(standIn.ReadFile(serial, QStringLiteral("/cache/recovery/last_log")));
    // The log is longer than 4096 characters, so arriving whole takes more than one read of the
    // process output.
    ASSERT_GT(log.size(), 4096);
    EXPECT_EQ(info.strRecoveryLog, log);
    // Sizes are df's kilobyte numbers kept as text, with total and free taken from different
    // columns.
    EXPECT_EQ(info.strDataTotal, QStringLiteral("1523840"));
    EXPECT_EQ(info.strDataFree, QStringLiteral("476540"));
    EXPECT_EQ(info.strSdcardTotal, QStringLiteral("7757824"));
    EXPECT_EQ(info.strSdcardFree, QStringLiteral("5440460"));
}

struct PhoneCase {
    const char* name;
    kftest::PhoneOptions options;
    QStringList df;  // the df commands expected, in order
    const char* dataTotal;
    const char* dataFree;
    const char* sdTotal;
    const char* sdFree;
};

TEST(ProbePhone, FindsSizesWhereverThePhoneHasThem) {
    kftest::StandIn standIn;
    // Each config value gives total, used and free. The probe stores the first as total and the
    // third as free, so data gets 900000 and 600000.
    const QMap<QString, QString> sizes{
        {QStringLiteral("df_data"), QStringLiteral("900000,300000,600000")},
        {QStringLiteral("df_sdcard"), QStringLiteral("3900000,1000000,2900000")}};
    const QString bbData = QStringLiteral("busybox df /data");
    const QString data = QStringLiteral("df /data");
    const QString bbMnt = QStringLiteral("busybox df /mnt/sdcard/");
    const QString mnt = QStringLiteral("df /mnt/sdcard/");
    const QString card = QStringLiteral("df /sdcard/");
    const QString bbCard = QStringLiteral("busybox df /sdcard/");
    // The probe tries busybox df /data and then df /data. For the card it tries busybox df
    // /mnt/sdcard/, df /mnt/sdcard/, df /sdcard/ and busybox df /sdcard/, stopping at the first
    // that answers with sizes. With no card, all four card commands are tried and the card sizes
    // stay empty.
    const std::vector<PhoneCase> cases{
        {"busybox, card at /mnt/sdcard",
         {.config = sizes},
         {bbData, bbMnt},
         "900000",
         "600000",
         "3900000",
         "2900000"},
        {"toolbox only",
         {.busybox = false, .config = sizes},
         {bbData, data, bbMnt, mnt},
         "900000",
         "600000",
         "3900000",
         "2900000"},
        {"card at /sdcard",
         {.sdcard = QStringLiteral("/sdcard"), .config = sizes},
         {bbData, bbMnt, mnt, card},
         "900000",
         "600000",
         "3900000",
         "2900000"},
        {"toolbox, card at /sdcard",
         {.busybox = false, .sdcard = QStringLiteral("/sdcard"), .config = sizes},
         {bbData, data, bbMnt, mnt, card},
         "900000",
         "600000",
         "3900000",
         "2900000"},
        {"no card",
         {.sdcard = QStringLiteral("none"), .config = sizes},
         {bbData, bbMnt, mnt, card, bbCard},
         "900000",
         "600000",
         "",
         ""},
        {"toolbox, no card",
         {.busybox = false, .sdcard = QStringLiteral("none"), .config = sizes},
         {bbData, data, bbMnt, mnt, card, bbCard},
         "900000",
         "600000",
         "",
         ""},
    };
    int n = 0;
    for (const PhoneCase& c : cases) {
        const QString serial = QStringLiteral("P%1").arg(++n);
        standIn.AddPhone(serial, c.options);
        const PhoneInfo info = Probe(serial);
        EXPECT_EQ(DfCommands(standIn, serial), c.df) << c.name;
        EXPECT_EQ(info.strDataTotal, QLatin1String(c.dataTotal)) << c.name;
        EXPECT_EQ(info.strDataFree, QLatin1String(c.dataFree)) << c.name;
        EXPECT_EQ(info.strSdcardTotal, QLatin1String(c.sdTotal)) << c.name;
        EXPECT_EQ(info.strSdcardFree, QLatin1String(c.sdFree)) << c.name;
    }
}

TEST(ProbePhone, RootShortTextsAndPlainLineEnds) {
    kftest::StandIn standIn;
    standIn.AddPhone(
        QStringLiteral("U1"),
        {.rooted = false,
         .props = {{QStringLiteral("ro.build.description"), QStringLiteral("short")}}});
    // With crlf false the phone ends lines with LF alone. The stored texts keep that, and the
    // sizes still parse.
    standIn.AddPhone(QStringLiteral("L1"), {.crlf = false});

    // An unrooted phone reads as 否, and a short build description is kept whole.
    const PhoneInfo unrooted = Probe(QStringLiteral("U1"));
    EXPECT_EQ(unrooted.strRooted, QStringLiteral("否"));
    EXPECT_EQ(unrooted.strBuildDescription, QStringLiteral("short\r\n"));
    // An error is stored like any other output.
    EXPECT_EQ(unrooted.strRecoveryLog,
              QStringLiteral("/cache/recovery/last_log: Permission denied\r\n"));

    const PhoneInfo plain = Probe(QStringLiteral("L1"));
    EXPECT_EQ(plain.strModel, QStringLiteral("Falcon X1\n"));
    EXPECT_EQ(plain.strDataTotal, QStringLiteral("1523840"));
    EXPECT_EQ(plain.strSdcardFree, QStringLiteral("5440460"));
}

// An offline phone's answers are adb errors. The shape is marked unsure rather than old-style, and
// no field takes the error text.
TEST(ProbePhone, UnreachablePhoneIsUnsureWithoutTextsOrSizes) {
    kftest::StandIn standIn;
    standIn.AddPhone(QStringLiteral("OFF"), {.state = QStringLiteral("offline")});
    const PhoneInfo info = Probe(QStringLiteral("OFF"));
    // adb's complaint is no answer: nothing of it is shown as the phone's model.
    EXPECT_TRUE(info.shape.unsure);
    EXPECT_FALSE(info.shape.OldStyle());
    EXPECT_TRUE(info.strModel.isEmpty());
    EXPECT_EQ(info.strRooted, QStringLiteral("否"));
    EXPECT_TRUE(info.strDataTotal.isEmpty());
    EXPECT_TRUE(info.strSdcardTotal.isEmpty());
}

// PhoneInfoTexts pairs a name with a pointer to each QString member. Writing each name into its
// own member makes any field the clear missed fail under its own name.
TEST(PhoneInfo, ClearEmptiesEveryTextButKeepsTheScreenshot) {
    PhoneInfo info;
    info.nState = phoneConnected;
    for (const PhoneInfoText& text : PhoneInfoTexts()) {
        info.*text.member = QString::fromUtf8(text.name);
    }
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    info.screenshot.SetImage(image);
    ClearPhoneInfo(info);
    EXPECT_EQ(info.nState, phoneAbsent);
    // The table has 19 texts; a new text field must be added there for this test to cover it.
    EXPECT_EQ(PhoneInfoTexts().size(), 19u);
    for (const PhoneInfoText& text : PhoneInfoTexts()) {
        EXPECT_TRUE((info.*text.member).isEmpty()) << text.name;
    }
    EXPECT_FALSE(info.screenshot.IsNull());
}

}  // namespace
}  // namespace kf
