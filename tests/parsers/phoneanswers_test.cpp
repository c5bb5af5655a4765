/*
 * Feeds captured phone and adb output to several parsers. These cover the adb devices listing,
 * getprop values, SDK levels and full listings, and the answer of id run through su. They also
 * cover raw screencap data with text in front of it, dumpsys display lines and adb push output.
 * Each test pairs real output forms with what the parser must return, including the empty, refused
 * and garbled answers a slow or unrooted phone gives. RawPicture builds raw screencap data so the
 * header parser can be checked with and without the extra header word.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>

#include "parsers/adbdevices.h"
#include "parsers/adbprogress.h"
#include "parsers/getpropoutput.h"
#include "parsers/idoutput.h"
#include "parsers/screencapheader.h"

namespace kf::parsers {
namespace {

TEST(ParseAdbDevices, EveryLineFormAdbPrints) {
    const QString noPermissions = QStringLiteral(
        "no permissions (missing udev rules? user is in the plugdev group); see "
        "[http://developer.android.com/tools/device.html]");
    // model is empty and transportId -1 when a line has no model: or transport_id: field; count is
    // how many devices the whole output lists, and only the first is checked field by field.
    const struct {
        const char* source;
        QString output;
        QString serial, state, model;
        qint64 transportId;
        qsizetype count;
    } cases[] = {
        {"daemon lines after the header, TWRP issue 1546",
         QStringLiteral("List of devices attached\n* daemon not running; starting now at tcp:5037\n"
                        "* daemon started successfully\nFABYIVDUCIY9KRQO\tdevice\n\n"),
         QStringLiteral("FABYIVDUCIY9KRQO"),
         QStringLiteral("device"),
         {},
         -1,
         1},
        {"-l on macOS, OnePlus 7T (index 23274310564)",
         QStringLiteral("7e7910e7               device usb:336789504X product:OnePlus7T_CH "
                        "model:HD1900 device:OnePlus7T transport_id:3\n"),
         QStringLiteral("7e7910e7"), QStringLiteral("device"), QStringLiteral("HD1900"), 3, 1},
        {"-l unauthorized with usb and transport only, AOSP ddmlib test",
         QStringLiteral("FA78B1A99999           unauthorized usb:1-10 transport_id:4\n"),
         QStringLiteral("FA78B1A99999"),
         QStringLiteral("unauthorized"),
         {},
         4,
         1},
        {"-l without a serial, AOSP ddmlib test",
         QStringLiteral("(no serial number)     device\n"),
         QStringLiteral("(no serial number)"),
         QStringLiteral("device"),
         {},
         -1,
         1},
        {"-l Galaxy S24 Ultra with getprop answers after (index 67253455459)",
         QStringLiteral("List of devices attached\nRZCX519T5FL            device usb:2-1.2 "
                        "product:e3qxins model:SM_S928B device:e3q transport_id:11\n\n36\n"
                        "SM-S928B\n"),
         QStringLiteral("RZCX519T5FL"), QStringLiteral("device"), QStringLiteral("SM_S928B"), 11,
         1},
        {"header with a trailing blank, network phone, openstf/stf issue 1266",
         QStringLiteral("List of devices attached \n10.10.176.186:7401     unauthorized\n"),
         QStringLiteral("10.10.176.186:7401"),
         QStringLiteral("unauthorized"),
         {},
         -1,
         1},
        {"no permissions, android-udev-rules issue 345",
         QStringLiteral("List of devices attached\n<ID removed>\t") + noPermissions +
             QStringLiteral("\n"),
         QStringLiteral("<ID removed>"),
         noPermissions,
         {},
         -1,
         1},
        {"the first -l form, devpath before the state (AOSP commit e109d26)",
         QStringLiteral("List of devices attached\n016B75D60A00600D\tusb:2-5\tdevice\n"
                        "3031D0B2E71D00EC\tusb:1-4.3\tdevice\n"),
         QStringLiteral("016B75D60A00600D"),
         QStringLiteral("device"),
         {},
         -1,
         2},
        {"nothing listed", QStringLiteral("List of devices attached\n\n"), {}, {}, {}, -1, 0},
    };
    // The header, the daemon's * lines, blank lines and the getprop answers printed after one
    // listing are not devices; a serial with blanks and a state with blanks and brackets are kept
    // whole, and in the first -l form the usb: path before the state is not taken as the state.
    for (const auto& c : cases) {
        const QList<ListedDevice> devices = ParseAdbDevices(c.output);
        ASSERT_EQ(devices.size(), c.count) << c.source;
        // An empty list has no first(), so rows expecting no devices stop after the count.
        if (c.count == 0) {
            continue;
        }
        EXPECT_EQ(devices.first().serial, c.serial) << c.source;
        EXPECT_EQ(devices.first().state, c.state) << c.source;
        EXPECT_EQ(devices.first().model, c.model) << c.source;
        EXPECT_EQ(devices.first().transportId, c.transportId) << c.source;
    }
}

TEST(ParseGetprop, ValuesSdkLevelsAndListings) {
    // The trailing CR LF is stripped, and a lone newline, as for an unset property, gives an empty
    // value.
    EXPECT_EQ(ParseGetpropValue(QStringLiteral("SM-G903F\r\n")), QStringLiteral("SM-G903F"));
    EXPECT_EQ(ParseGetpropValue(QStringLiteral("\n")), QString());  // unset, LG G5
    EXPECT_EQ(ParseSdkLevel(QStringLiteral("23\r\n")), 23);
    EXPECT_EQ(ParseSdkLevel(QStringLiteral("36\n")), 36);
    // A slow or unreachable phone gives no level, never 0 that reads as an old phone.
    for (const char* no : {"", "\n", "error: device offline\n", "unknown", "0\n", "23 24"}) {
        // Each of these gives an empty optional, including a plain 0 and two numbers on one line.
        EXPECT_FALSE(ParseSdkLevel(QString::fromUtf8(no))) << no;
    }
    // S5 Neo, Android 6.0.1 (index 7907062171): empty values and CR LF.
    const QMap<QString, QString> props = ParseGetpropListing(QStringLiteral(
        "[gsm.version.baseband]: [G903FXXU1BQC1]\r\n[ro.build.version.base_os]: "
        "[]\r\n[ro.build.version.sdk]: [23]\r\n[ro.serialno]: [330024514e93624b]\r\n"));
    // A property with empty brackets still counts, so the listing has 4 entries and base_os is
    // present.
    EXPECT_EQ(props.size(), 4);
    EXPECT_EQ(props.value(QStringLiteral("ro.build.version.sdk")), QStringLiteral("23"));
    EXPECT_EQ(props.value(QStringLiteral("ro.serialno")), QStringLiteral("330024514e93624b"));
    EXPECT_TRUE(props.contains(QStringLiteral("ro.build.version.base_os")));
}

TEST(ParseIdAnswer, RootRefusalsAndMissingSu) {
    // uid=0 is root even inside shell prompt text, and any other uid is notRoot even when the
    // context names a root tool. Both refusal texts are denied, a shell that cannot find su is
    // noSu, and an su that reads -c as a uid is rejectedArg. Empty text, or uid=0 glued to other
    // letters, is unknown.
    const struct {
        const char* source;
        const char* output;
        IdAnswer answer;
    } cases[] = {
        {"Magisk, Redmi Pad SE (Magisk issue 9671)", "uid=0(root) gid=0(root) groups=0(root) c",
         IdAnswer::root},
        {"TWRP shell, collapsed paste (codecov extension issue 71)",
         "~ # id uid=0(root) gid=0(root) groups=1004(input) context=u:r:su:s0 ~ #", IdAnswer::root},
        {"plain shell, Note 3 (Magisk issue 507)",
         "uid=2000(shell) gid=2000(shell) groups=2000(shell),1004(input) context=u:r:shell:s0",
         IdAnswer::notRoot},
        {"su to system, emulator (Magisk PR 6998)",
         "uid=1000(system) gid=1000(system) groups=1000(system) context=u:r:magisk:s0",
         IdAnswer::notRoot},
        {"Magisk refusal or prompt time-out, from its source", "Permission denied\n",
         IdAnswer::denied},
        {"old AOSP su, automotive unit (index 74135426790)", "uid 10055 not allowed to su\n",
         IdAnswer::denied},
        {"no su, OnePlus (APatch issue 182)", "/system/bin/sh: su: inaccessible or not found\n",
         IdAnswer::noSu},
        {"AOSP su and -c (MagiskOnEmulator issue 53)", "/system/xbin/su: invalid uid/gid '-c'\n",
         IdAnswer::rejectedArg},
        {"nothing in time", "", IdAnswer::unknown},
        {"not an id line", "xuid=0(root)", IdAnswer::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIdAnswer(QString::fromUtf8(c.output)), c.answer) << c.source;
    }
    // IdContext returns the text after context= whatever the uid is.
    EXPECT_EQ(IdContext(QStringLiteral("uid=2000(shell) context=u:r:magisk:s0")),
              QStringLiteral("u:r:magisk:s0"));
}

// Writes width, height and the word 1 as little-endian 32-bit values at offsets 0, 4 and 8, plus a
// further 1 at 12 with colourSpace, then 4 bytes per pixel filled with 0x7f; 1080 by 2 with
// colourSpace gives 16 + 8640 = 8656 bytes, and width is widened to qsizetype before the multiply.
QByteArray RawPicture(quint32 width, quint32 height, bool colourSpace) {
    QByteArray data(qsizetype(colourSpace ? 16 : 12) + qsizetype(width) * height * 4, '\x7f');
    auto* out = reinterpret_cast<uchar*>(data.data());
    qToLittleEndian(width, out);
    qToLittleEndian(height, out + 4);
    qToLittleEndian(quint32(1), out + 8);
    if (colourSpace) {
        qToLittleEndian(quint32(1), out + 12);
    }
    return data;
}

TEST(ScreencapHeader, TextBeforeThePictureIsSkipped) {
    // The three lines Android 12+ print on a phone with several displays (AOSP screencap.cpp).
    const QByteArray warning =
        "[Warning] Multiple displays were found, but no display id was specified! Defaulting to "
        "the first display found, however this default is not guaranteed to be consistent "
        "across captures. A display id should be specified.\n"
        "A display ID can be specified with the [-d display-id] option.\n"
        "See \"dumpsys SurfaceFlinger --display-id\" for valid display IDs.\n";
    // For each header size and each prefix (none, the multi-display warning, one CR LF line), the
    // skipped data must parse with width 1080 and headerBytes 12 or 16.
    for (bool colourSpace : {false, true}) {
        const QByteArray picture = RawPicture(1080, 2, colourSpace);
        for (const QByteArray& before : {QByteArray(), warning, QByteArray("one line\r\n")}) {
            ScreencapHeader header;
            QString error;
            ASSERT_TRUE(
                ParseScreencapHeader(SkipTextBeforePicture(before + picture), header, &error))
                << error.toStdString();
            EXPECT_EQ(header.width, 1080);
            EXPECT_EQ(header.headerBytes, colourSpace ? 16 : 12);
        }
    }
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + "rest";
    // Text before PNG data is skipped too, and the result starts exactly at the PNG bytes.
    EXPECT_EQ(SkipTextBeforePicture(warning + png), png);
    // Text alone stays text: the header check says why it is no picture.
    ScreencapHeader header;
    QString error;
    // With no picture after it the text reaches the header parser unchanged, which fails and fills
    // error.
    EXPECT_FALSE(ParseScreencapHeader(SkipTextBeforePicture(warning), header, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ScreencapHeader, DisplayIdsInListedOrder) {
    // Ids are the numbers after Display, in listed order; a shell error line gives no ids.
    EXPECT_EQ(ParseDisplayIds(QStringLiteral(
                  "Display 4619827259835644672 (HWC display 0): port=0 pnpId=GGL "
                  "displayName=\"EMU_display_0\"\nDisplay 4619827551948147201 (HWC display 1): "
                  "port=1 pnpId=GGL displayName=\"EMU_display_1\"\n")),
              (QStringList{QStringLiteral("4619827259835644672"),
                           QStringLiteral("4619827551948147201")}));
    EXPECT_TRUE(ParseDisplayIds(QStringLiteral("/system/bin/sh: dumpsys: not found\n")).isEmpty());
}

TEST(ParseTransferOutput, SummariesProgressAndErrors) {
    // TWRP log issue: a real push summary.
    TransferOutput out = ParseTransferOutput(QStringLiteral(
        "cm-13.0-20161220-SNAPSHOT-ZNH5YAO3XH-bacon.zip: 1 file pushed, 0 skipped. 6.5 MB/s "
        "(395496707 bytes in 58.416s)\n"));
    // The summary line marks completion, and bytes comes from the parenthesised byte count.
    EXPECT_TRUE(out.Completed());
    EXPECT_EQ(out.bytes, 395496707);
    // Progress updates are split by carriage returns; the last, 45, is kept, and with no summary
    // the transfer is not complete.
    out = ParseTransferOutput(QStringLiteral("[ 12%] /sdcard/x.zip\r[ 45%] /sdcard/x.zip\r"));
    EXPECT_FALSE(out.Completed());
    EXPECT_EQ(out.percent, 45);
    // 50% of a 1000-byte total gives 500 bytes.
    EXPECT_EQ(LastPushProgressBytes(QStringLiteral("[ 50%] /sdcard/x.zip"), 1000), 500);
    for (const char* failed :
         {"adb: error: failed to copy 'a.zip' to '/sdcard/a.zip': remote No space left on device\n",
          "protocol failure\n", "adb: error: failed to get feature set: device offline\n",
          "x.zip: 1 file pushed, 0 skipped.\nerror: closed\n"}) {
        // Every one of these must be incomplete with at least one error, even the last, where a
        // full summary is followed by error: closed.
        out = ParseTransferOutput(QString::fromUtf8(failed));
        EXPECT_FALSE(out.Completed()) << failed;
        EXPECT_FALSE(out.errors.isEmpty()) << failed;
    }
}

}  // namespace
}  // namespace kf::parsers
