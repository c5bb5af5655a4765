/*
 * Table-driven checks of the parsers that read adb output. They cover device listings and the
 * state that keeps a phone from use, adb's complaints that a phone has left, and a regex search
 * that treats CR LF as one line end. They also cover path, split and size helpers, and the
 * length-prefixed stream that AdbDeviceTracker::TakeLists splits. Each case feeds a literal input,
 * compares the exact result and names the case in the failure message. The last test feeds a
 * fixed-seed set of empty, huge and random inputs to every parser, checking only that each returns
 * and that its results stay within its input.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>

#include "devicelink/adbdevicetracker.h"
#include "devicelink/util.h"

namespace kf {
namespace {

// One listing case: the adb output and the serials expected from it, in listed order. An empty
// list means the parser must report that nothing was found.
struct SerialCase {
    const char* name;
    const char* output;
    std::vector<const char*> serials;
};

// Only a line whose state is exactly device counts. Other states, a state followed by more fields,
// the daemon's start lines and the header are all skipped. LF, CR LF and a bare CR each end a
// line, and a last line without a line end still counts.
TEST(ParseDeviceSerials, ListsPhonesInStateDeviceInOrder) {
    const std::vector<SerialCase> cases{
        {"two phones, CR LF",
         "List of devices attached\r\nHT9CRP123\tdevice\r\n0123ABCD\tdevice\r\n\r\n",
         {"HT9CRP123", "0123ABCD"}},
        {"two phones, LF", "List of devices attached\nB\tdevice\nA\tdevice\n\n", {"B", "A"}},
        {"emulator", "List of devices attached\nemulator-5554\tdevice\n\n", {"emulator-5554"}},
        {"only offline", "List of devices attached\n0123ABCD\toffline\n\n", {}},
        {"only unauthorized", "List of devices attached\r\nX\tunauthorized\r\n", {}},
        {"mixed states",
         "List of devices attached\nA\toffline\nB\tdevice\nC\tno permissions\n\n",
         {"B"}},
        {"daemon start lines first",
         "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
         "List of devices attached\nS1\tdevice\n\n",
         {"S1"}},
        {"no trailing line end", "List of devices attached\nS1\tdevice", {"S1"}},
        {"state must end the line", "List of devices attached\nS1\tdevice product:x\n", {}},
        {"bare CR line ends", "List of devices attached\rS1\tdevice\rS2\tdevice\r", {"S1", "S2"}},
        {"empty", "", {}},
        {"header only", "List of devices attached\n\n", {}},
    };
    for (const SerialCase& c : cases) {
        QStringList serials;
        const bool found = ParseDeviceSerials(QString::fromUtf8(c.output), serials);
        QStringList expected;
        for (const char* s : c.serials) {
            expected << QString::fromUtf8(s);
        }
        // The return value is true exactly when at least one serial was found, so the empty cases
        // also check for a false return.
        EXPECT_EQ(found, !expected.isEmpty()) << c.name;
        EXPECT_EQ(serials, expected) << c.name;
    }
}

// ParseDeviceList keeps every listed phone with its state, ReadinessOfListing reduces the listing
// to one readiness, and AbsentConnectionText turns that readiness into the Chinese or English
// text. With offline A listed before unauthorized B, the readiness is offline. An unknown state
// counts as no phone, and two phones in state device give readinessSeveral even with an offline
// one between them.
TEST(ParseDeviceList, StatesAndWhatKeepsThePhoneFromUse) {
    const QString noPermissions = QStringLiteral(
        "no permissions (missing udev rules? user is in the plugdev group); see "
        "[http://developer.android.com/tools/device.html]");
    const struct {
        QString output;
        QString firstState;
        PhoneReadiness readiness;
        QString text;
    } cases[] = {
        {QStringLiteral("List of devices attached\n\n"),
         {},
         readinessNoPhone,
         QStringLiteral("未连接设备")},
        {QStringLiteral("List of devices attached\r\nX\tunauthorized\r\n\r\n"),
         QStringLiteral("unauthorized"), readinessUnauthorized,
         QStringLiteral("请在手机上允许USB调试")},
        {QStringLiteral("List of devices attached\n????????????\t") + noPermissions +
             QStringLiteral("\n\n"),
         noPermissions, readinessNoPermissions, QStringLiteral("没有权限访问手机")},
        {QStringLiteral("* daemon started successfully\nList of devices attached\nA\toffline\n"
                        "B\tunauthorized\n"),
         QStringLiteral("offline"), readinessOffline, QStringLiteral("手机离线，正在等待")},
        {QStringLiteral("List of devices attached\nA\trecovery\n"), QStringLiteral("recovery"),
         readinessRecovery, QStringLiteral("手机处于恢复模式")},
        {QStringLiteral("List of devices attached\nA\tsideload\n"), QStringLiteral("sideload"),
         readinessSideload, QStringLiteral("手机处于侧载模式")},
        {QStringLiteral("List of devices attached\nA\trescue\n"), QStringLiteral("rescue"),
         readinessRescue, QStringLiteral("手机处于救援模式")},
        {QStringLiteral("List of devices attached\nA\tbootloader\n"), QStringLiteral("bootloader"),
         readinessBootloader, QStringLiteral("手机处于Bootloader模式")},
        {QStringLiteral("List of devices attached\nA\tsomething new\n"),
         QStringLiteral("something new"), readinessNoPhone, QStringLiteral("未连接设备")},
        {QStringLiteral("List of devices attached\nA\tdevice\nB\toffline\nC\tdevice\n"),
         QStringLiteral("device"), readinessSeveral,
         QStringLiteral("连接了多部手机，请只保留一部")},
    };
    for (const auto& c : cases) {
        const QList<ListedPhone> phones = ParseDeviceList(c.output);
        // firstState is the state of the first listed phone, or an empty text when nothing is
        // listed. The no-permissions state is kept whole, with its spaces and parentheses.
        EXPECT_EQ(phones.isEmpty() ? QString() : phones.first().state, c.firstState)
            << c.output.toStdString();
        EXPECT_EQ(ReadinessOfListing(c.output), c.readiness) << c.output.toStdString();
        EXPECT_EQ(AbsentConnectionText(c.readiness, true), c.text);
        // The same state in English, never left in Chinese.
        const QString english = AbsentConnectionText(c.readiness, false);
        EXPECT_FALSE(english.isEmpty());
        // \p{Han} matches any Han character, so this catches an English text that still carries
        // Chinese.
        EXPECT_FALSE(english.contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
            << english.toStdString();
    }
    // Every listed phone is returned whatever its state: one offline and one ready phone give two
    // entries.
    EXPECT_EQ(
        ParseDeviceList(QStringLiteral("List of devices attached\nA\toffline\nB\tdevice\n")).size(),
        2);
}

// True for adb's own errors saying the phone went offline, was not found, none is attached or it
// is unauthorized. Ordinary output, an empty text and errors about files on the phone leave it
// false.
TEST(AdbSaysPhoneGone, OnlyForAPhoneThatLeft) {
    for (const char* gone :
         {"error: device offline\n", "error: device 'S1' not found\n",
          "adb: error: failed to get feature set: device offline\n",
          "error: no devices/emulators found\n",
          "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"}) {
        EXPECT_TRUE(AdbSaysPhoneGone(QString::fromUtf8(gone))) << gone;
    }
    for (const char* here : {"", "return buf: 40 01 00 00\r\n", "/x: No such file or directory\r\n",
                             "adb: error: remote object '/dev/graphics/fb0' does not exist\n"}) {
        EXPECT_FALSE(AdbSaysPhoneGone(QString::fromUtf8(here))) << here;
    }
}

// RegexFindAll fills the list with one entry per match, each holding the whole match and then
// every group. It returns false when the pattern does not compile or nothing matches.
TEST(RegexFindAll, HonoursCrLfLineEnds) {
    MatchList m;
    // ^ after LF, after a lone CR, and never between CR and LF; $ before CR and before a lone LF.
    ASSERT_TRUE(RegexFindAll(QStringLiteral("a\r\nb\rc\nd"), QStringLiteral("^(\\w)$"), m));
    // In a\r\nb\rc\nd each of the four letters stands on its own line, so ^(\w)$ matches all four.
    ASSERT_EQ(m.size(), 4);
    EXPECT_EQ(m[0], (QStringList{QStringLiteral("a"), QStringLiteral("a")}));
    EXPECT_EQ(m[3][1], QStringLiteral("d"));

    m.clear();
    // x\r\n\r\ny has exactly one empty line, between the two CR LF pairs. A match between a CR and
    // its LF would make the count two.
    ASSERT_TRUE(RegexFindAll(QStringLiteral("x\r\n\r\ny"), QStringLiteral("^$"), m));
    EXPECT_EQ(m.size(), 1) << "an empty line was seen between CR and LF";

    // . stops at LF; a group that took no part is an empty text; matches do not overlap.
    m.clear();
    // In ab\ncd the first match takes a and b and leaves group 3 unset. Because . cannot cross the
    // LF, the second match starts at c, where (a)? takes no part and gives an empty text.
    ASSERT_TRUE(RegexFindAll(QStringLiteral("ab\ncd"), QStringLiteral("(a)?(.)(.)?"), m));
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0], (QStringList{QStringLiteral("ab"), QStringLiteral("a"), QStringLiteral("b"),
                                 QString()}));
    EXPECT_EQ(m[1], (QStringList{QStringLiteral("cd"), QString(), QStringLiteral("c"),
                                 QStringLiteral("d")}));

    m.clear();
    // A pattern that fails to compile and a pattern with no match both give false, and the list
    // stays empty.
    EXPECT_FALSE(RegexFindAll(QStringLiteral("abc"), QStringLiteral("(unclosed"), m));
    EXPECT_FALSE(RegexFindAll(QStringLiteral("abc"), QStringLiteral("z"), m));
    EXPECT_TRUE(m.isEmpty());
}

TEST(TextHelpers, FileNamesPiecesAndSizes) {
    // The name is whatever follows the last '/', and a path without one is its own name.
    for (const char* path : {"roms/update.zip", "update.zip", "/a/b/update.zip"}) {
        EXPECT_EQ(FileNameFromPath(QString::fromUtf8(path)), QStringLiteral("update.zip")) << path;
    }
    // Only '/' separates folders: a backslash belongs to the name, so a\\b.zip is never
    // pushed as (and over) another package called b.zip.
    EXPECT_EQ(FileNameFromPath(QStringLiteral("/roms/a\\b.zip")), QStringLiteral("a\\b.zip"));
    EXPECT_EQ(FileNameFromPath(QStringLiteral("C:\\x/y\\z.zip")), QStringLiteral("y\\z.zip"));
    // A path ending in '/' has an empty name.
    EXPECT_EQ(FileNameFromPath(QStringLiteral("dir/")), QString());

    // SplitText replaces the list's contents, so the stale entry is gone. A trailing separator
    // gives a last empty piece, and an empty text gives one empty piece rather than none, so
    // joining the pieces with the separator rebuilds the text.
    QStringList pieces{QStringLiteral("stale")};
    SplitText(QStringLiteral("a\r\nb\r\n"), QStringLiteral("\r\n"), pieces);
    EXPECT_EQ(pieces, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString()}));
    SplitText(QString(), QStringLiteral("\r\n"), pieces);
    EXPECT_EQ(pieces, QStringList{QString()});

    // Sizes are in kilobytes. Up to 1024 gives an empty text, above that the size is shown in MB
    // with two decimals, and above 1048576 it is shown in GB. For example, 7757824 / 1048576 =
    // 7.398..., shown as 7.40 GB. A negative size also gives an empty text.
    const std::vector<std::pair<double, const char*>> sizes{{0, ""},
                                                            {1024, ""},
                                                            {1025, "1.00 MB"},
                                                            {1048576, "1024.00 MB"},
                                                            {1048577, "1.00 GB"},
                                                            {7757824, "7.40 GB"},
                                                            {-5, ""}};
    for (const auto& [kb, text] : sizes) {
        EXPECT_EQ(FormatKilobytes(kb), QString::fromUtf8(text)) << kb;
    }
    // The text form accepts surrounding white space and a trailing K, and gives an empty text for
    // anything that is not a number. 1523840 / 1048576 = 1.453..., so 1.45 GB, and 2048 / 1024
    // gives 2.00 MB.
    EXPECT_EQ(FormatKilobytesText(QStringLiteral("1523840")), QStringLiteral("1.45 GB"));
    EXPECT_EQ(FormatKilobytesText(QStringLiteral("  2048K\r\n")), QStringLiteral("2.00 MB"));
    EXPECT_EQ(FormatKilobytesText(QString()), QString());
    EXPECT_EQ(FormatKilobytesText(QStringLiteral("error: device offline")), QString());
}

// Each list in the tracking stream is four hex digits of length followed by that many bytes. 0000
// is an empty list and 000a takes the 10 bytes S1\tdevice\n. 0015 (21) finds only 16 bytes so far,
// so it stays in the stream until the 5 bytes of line\n complete it.
TEST(AdbDeviceTracker, SplitsLengthPrefixedLists) {
    // Starts true, to show that TakeLists clears it on a well-formed stream.
    bool malformed = true;
    QByteArray stream = "0000000aS1\tdevice\n0015S1\tdevice\nS2\toff";
    QList<QByteArray> lists = AdbDeviceTracker::TakeLists(stream, malformed);
    EXPECT_FALSE(malformed);
    EXPECT_EQ(lists, (QList<QByteArray>{"", "S1\tdevice\n"}));
    EXPECT_EQ(stream, "0015S1\tdevice\nS2\toff") << "a partial list waits for the rest";
    stream += "line\n";
    EXPECT_EQ(AdbDeviceTracker::TakeLists(stream, malformed),
              QList<QByteArray>{"S1\tdevice\nS2\toffline\n"});
    EXPECT_TRUE(stream.isEmpty());

    // A prefix that is not four hex digits, such as the daemon's text, a plus sign or a leading
    // space, sets malformed. It also drops the whole stream and returns no lists.
    for (const QByteArray& bad :
         {QByteArray("* daemon not running\n"), QByteArray("+01aS"), QByteArray(" 12 xxxx")}) {
        stream = bad;
        EXPECT_TRUE(AdbDeviceTracker::TakeLists(stream, malformed).isEmpty()) << bad.data();
        EXPECT_TRUE(malformed) << bad.data();
        EXPECT_TRUE(stream.isEmpty());
    }
}

// Whatever a phone or adb prints, the parsers return without crashing and their results stay
// within the input.
TEST(Parsers, SurviveMalformedOutput) {
    // A fixed seed makes every run feed the same random inputs, so a failure repeats.
    QRandomGenerator random(20110705);
    // Empty, line-end-only and 1 MiB inputs, including a listing whose one serial is a megabyte
    // long.
    QList<QByteArray> inputs{
        QByteArray(),
        QByteArray("\r"),
        QByteArray("\n\r\n\r"),
        QByteArray(1 << 20, 'x'),
        QByteArray(1 << 20, '\n'),
        QByteArray("List of devices attached\n") + QByteArray(1 << 20, 'S') + "\tdevice\n"};
    // A long run without line ends of the numbers and unit letters that the df patterns look for.
    QByteArray digits;
    for (int i = 0; i < 200000; ++i) {
        digits += i % 3 ? "1 " : "12K, ";
    }
    inputs << digits;
    for (int n = 0; n < 200; ++n) {
        // Each random input is up to 4095 bytes, and three bytes in four come from the alphabet.
        // sizeof alphabet - 1 leaves out the terminating NUL.
        QByteArray bytes(int(random.bounded(4096)), Qt::Uninitialized);
        for (char& c : bytes) {
            // Mostly the characters the patterns care about, some of any byte.
            static const char alphabet[] = " \t\r\n0123456789Kk,.-:%/device";
            c = random.bounded(4) ? alphabet[random.bounded(int(sizeof alphabet) - 1)]
                                  : char(random.bounded(256));
        }
        inputs << bytes;
    }
    // Two df-style patterns that RegexFindAll must get through. The first group of each is (\d+),
    // which cannot match empty, so any first match must carry digits.
    const QStringList dfPatterns{
        QStringLiteral(
            R"(\s(\d+)([a-zA-Z])[,\s][,\sa-zA-Z]*?\d+[a-zA-Z][,\s][,\sa-zA-Z]*?(\d+)([a-zA-Z])\s)"),
        QStringLiteral(R"(\s(\d+)[,\s][,\sa-zA-Z]*?\d+[,\s][,\sa-zA-Z].*?(\d+)\s)")};
    for (const QByteArray& bytes : inputs) {
        const QString text = QString::fromLocal8Bit(bytes);
        QStringList serials;
        ParseDeviceSerials(text, serials);
        // Each serial must appear in the input followed by a tab or space and device, so the
        // parser never builds a serial that is not there.
        for (const QString& s : serials) {
            EXPECT_TRUE(text.contains(s + QStringLiteral("\tdevice")) ||
                        text.contains(s + QStringLiteral(" device")));
        }
        for (const QString& pattern : dfPatterns) {
            MatchList m;
            if (RegexFindAll(text, pattern, m)) {
                EXPECT_FALSE(m[0][1].isEmpty());
            }
        }
        QStringList pieces;
        SplitText(text, QStringLiteral("\r\n"), pieces);
        // Joining the pieces with the separator must give back the exact input.
        EXPECT_EQ(pieces.join(QStringLiteral("\r\n")), text);
        // These two calls are made only to show that they return on any input; their results are
        // not checked.
        FormatKilobytesText(text);
        FileNameFromPath(text);
        // TakeLists consumes its stream, so it gets a copy. No list it returns may be longer than
        // the input.
        QByteArray stream = bytes;
        bool malformed = false;
        for (const QByteArray& list : AdbDeviceTracker::TakeLists(stream, malformed)) {
            EXPECT_LE(list.size(), bytes.size());
        }
    }
}

}  // namespace
}  // namespace kf
