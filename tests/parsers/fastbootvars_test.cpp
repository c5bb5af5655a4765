/*
 * Feeds captured fastboot client output to the fastboot parsers. A getvar all listing becomes a
 * name-to-value map, and a single getvar answer becomes an optional value. Size strings become
 * byte counts, with -1 for none. A command's output becomes success plus the failure text and the
 * remote reason, and the devices listing becomes serial and state pairs. The inputs mix the
 * bootloader's prefixed lines with the client's own status lines, which must be left out.
 */
#include <gtest/gtest.h>

#include "parsers/fastbootvars.h"

namespace kf {
namespace {

// Real bootloaders: a blank before hexadecimal values, names with an argument, a value with a
// blank inside, the client's own lines mixed in.
TEST(ParseGetvarAll, ReadsRealBootloaders) {
    // Only lines starting with "(bootloader) " carry variables; the name runs to the last colon,
    // so partition-type:modemst1:raw gives name partition-type:modemst1 and value raw, and a blank
    // right after that colon is dropped.
    const QString sony =
        "(bootloader) unlocked:yes\n"
        "(bootloader) version-bootloader:1306-5035_X_Boot_MSM8998_LA2.0_P_104\n"
        "(bootloader) erase-block-size: 0x1000\n"
        "(bootloader) partition-type:modemst1:raw\n"
        "(bootloader) partition-size:modemst1: 0x200000\n"
        "(bootloader) partition-size:system: 0x1CB600000\n"
        "all: \n"
        "Finished. Total time: 0.044s\n";
    const FastbootVars vars = ParseGetvarAll(sony);
    EXPECT_EQ(vars.value("unlocked"), "yes");
    EXPECT_EQ(vars.value("version-bootloader"), "1306-5035_X_Boot_MSM8998_LA2.0_P_104");
    EXPECT_EQ(vars.value("erase-block-size"), "0x1000");
    EXPECT_EQ(vars.value("partition-type:modemst1"), "raw");
    // 0x1CB600000 is 7,707,033,600 bytes, above 2^32, so the size has to come back as a 64-bit
    // value.
    EXPECT_EQ(ParseFastbootSize(vars.value("partition-size:system")), 0x1CB600000LL);
    // The client's own "all: " line has no bootloader prefix and must not become a variable named
    // all.
    EXPECT_FALSE(vars.contains("all"));

    // CR LF line ends, and names that carry a slot or partition argument before the value.
    const FastbootVars comma = ParseGetvarAll(
        "(bootloader) current-slot:b\r\n(bootloader) has-slot:boot:yes\r\n"
        "(bootloader) slot-retry-count:b:5\r\n(bootloader) slot-successful:a:no\r\n"
        "(bootloader) slot-count:2\r\n(bootloader) serialno:2b726705\r\n");
    EXPECT_EQ(comma.value("current-slot"), "b");
    EXPECT_EQ(comma.value("has-slot:boot"), "yes");
    EXPECT_EQ(comma.value("slot-retry-count:b"), "5");
    EXPECT_EQ(comma.value("slot-successful:a"), "no");
    EXPECT_EQ(comma.value("serialno"), "2b726705");

    // The blank after the colon is dropped, but the blank inside the bootloader version stays part
    // of the value.
    const FastbootVars loire = ParseGetvarAll(
        "(bootloader) max-download-size: 0x20000000\n"
        "(bootloader) version-bootloader:1299-4841 S1_Boot_MSM8956_LA1.0.1_N_164\n");
    EXPECT_EQ(loire.value("version-bootloader"), "1299-4841 S1_Boot_MSM8956_LA1.0.1_N_164");
    EXPECT_EQ(ParseFastbootSize(loire.value("max-download-size")), 0x20000000);
}

TEST(ParseGetvarAnswer, ReadsOneVariableOrNothing) {
    // Without a prefix the answer is the line starting with the asked name and a colon; the
    // trailing Finished line is ignored.
    EXPECT_EQ(ParseGetvarAnswer("unlocked: no\nFinished. Total time: 0.001s\n", "unlocked"), "no");
    EXPECT_EQ(ParseGetvarAnswer("partition-size:recovery: 0x4000000\n", "partition-size:recovery"),
              "0x4000000");
    // An empty answer is an answer; a failed query (exit 0 all the same) is none.
    EXPECT_EQ(ParseGetvarAnswer("SerialNo: \nfinished. total time: 0.001\n", "SerialNo"), "");
    // The line names getvar:nosuch and reports FAILED, so nothing in it is taken as the value of
    // nosuch.
    EXPECT_EQ(ParseGetvarAnswer("getvar:nosuch                FAILED (remote: 'GetVar Variable "
                                "Not found')\nFinished. Total time: 0.000s\n",
                                "nosuch"),
              std::nullopt);
    // A waiting line with no answer after it gives nullopt, not an empty value.
    EXPECT_EQ(ParseGetvarAnswer("< waiting for tcp:127.0.0.1:5554 >\n", "product"), std::nullopt);
}

TEST(ParseFastbootSize, ReadsHexAndDecimal) {
    // Hex after a leading blank and plain decimal both parse; -1 marks anything without digits,
    // including a bare 0x prefix and empty text.
    EXPECT_EQ(ParseFastbootSize(" 0x1000"), 0x1000);
    EXPECT_EQ(ParseFastbootSize("536870912"), 536870912);
    EXPECT_EQ(ParseFastbootSize("0x"), -1);
    EXPECT_EQ(ParseFastbootSize("yes"), -1);
    EXPECT_EQ(ParseFastbootSize(""), -1);
}

// One captured command output and what the parse must report: failure is the text to show, remote
// the reason the bootloader gave, empty when there is none.
struct ResultCase {
    const char* name;
    const char* output;
    bool ok;
    const char* failure;
    const char* remote;
};

// failure keeps the client's words from FAILED through its matching closing parenthesis, even with
// a nested one, and remoteReason drops the "remote:" label and any single quotes; with no FAILED
// in the output the error line itself becomes failure. Only the first row, where every step
// reports OKAY, is ok.
TEST(ParseFastbootResult, KeepsTheClientsFailureWords) {
    const std::vector<ResultCase> cases{
        {"boot, new style",
         "Sending 'boot.img' (65536 KB)                      OKAY [  0.246s]\n"
         "Booting                                            OKAY [  5.817s]\n"
         "Finished. Total time: 6.112s\n",
         true, "", ""},
        {"locked, quoted remote",
         "Sending 'boot' (12644 KB) OKAY [ 0.350s]\n"
         "Writing 'boot' FAILED (remote: 'Flashing is not allowed in Lock State')\n"
         "fastboot: error: Command failed\n",
         false, "FAILED (remote: 'Flashing is not allowed in Lock State')",
         "Flashing is not allowed in Lock State"},
        {"old style, no quotes",
         "sending 'radio' (56614 KB)...\nOKAY [  2.708s]\nwriting 'radio'...\n"
         "FAILED (remote: device is locked. Cannot flash images)\nfinished. total time: 2.723s\n",
         false, "FAILED (remote: device is locked. Cannot flash images)",
         "device is locked. Cannot flash images"},
        {"empty remote reason", "FAILED (remote: '')\nfastboot: error: Command failed\n", false,
         "FAILED (remote: '')", ""},
        {"host side failure",
         "Sending 'boot.img' (131072 KB)                     OKAY [  3.087s]\n"
         "Booting                                            FAILED (Status read failed (Too "
         "many links))\nfastboot: error: Command failed\n",
         false, "FAILED (Status read failed (Too many links))", ""},
        {"client error without FAILED", "fastboot: error: cannot load 'x.img': No such file\n",
         false, "fastboot: error: cannot load 'x.img': No such file", ""},
        {"connection", "error: Failed to connect to 127.0.0.1:1\n", false,
         "error: Failed to connect to 127.0.0.1:1", ""},
    };
    for (const ResultCase& c : cases) {
        const FastbootResult result = ParseFastbootResult(QString::fromUtf8(c.output));
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.failure, QString::fromUtf8(c.failure)) << c.name;
        EXPECT_EQ(result.remoteReason, QString::fromUtf8(c.remote)) << c.name;
    }
}

// Serial and state may be split by a tab or by a run of blanks; the trailing empty line lists
// nothing, and empty output gives an empty list.
TEST(ParseFastbootDevices, ReadsSerialAndState) {
    const QList<FastbootListed> listed =
        ParseFastbootDevices("FABYIVDUCIY9KRQO\tfastboot\n8B5X13L84        fastboot\n\n");
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].serial, "FABYIVDUCIY9KRQO");
    EXPECT_EQ(listed[1].serial, "8B5X13L84");
    EXPECT_EQ(listed[1].state, "fastboot");
    EXPECT_TRUE(ParseFastbootDevices("").isEmpty());
}

}  // namespace
}  // namespace kf
