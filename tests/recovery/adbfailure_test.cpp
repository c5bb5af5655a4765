/*
 * Checks three helpers on adb's error output. AdbFailureReason picks out the words that say why a
 * copy or command failed. AdbFailureMeaning turns that reason into a message for the user.
 * DescribeAdbFailure joins the two, or gives the reason alone when there is no meaning.
 */
#include <gtest/gtest.h>

#include "recovery/adbfailure.h"

namespace kf {
namespace {

// What adb prints when a copy or a command fails, and what the user is told.
TEST(AdbFailure, KeepsAdbsReasonAndSaysWhatItMeans) {
    // The reason drops the "adb: error:" or "error:" prefix, the copied paths and any trailing
    // period, skips a leading blank line, and ignores the summary and hint lines after it. A
    // successful push and empty output give an empty reason and no meaning. Each meaning is a
    // phrase the message must contain, not the whole message.
    const struct {
        const char* output;
        const char* reason;
        const char* meaning;
    } cases[] = {
        // adb 29 names the reason after the paths; the summary line after it is not the reason
        {"adb: error: failed to copy '/tmp/x/extendedcommand' to "
         "'/cache/recovery/extendedcommand': remote couldn't create file: Permission denied\n"
         "/tmp/x/extendedcommand: 0 files pushed, 1 skipped.\n",
         "remote couldn't create file: Permission denied", "not rooted"},
        {"failed to copy 'a.zip' to '/sdcard/KestrelFlasher/a.zip': remote Permission denied\n",
         "remote Permission denied", "not rooted"},
        {"adb: error: failed to copy 'a.zip' to '/sdcard/KestrelFlasher/a.zip': remote write "
         "failed: No space left on device\n",
         "remote write failed: No space left on device", "SD card is full"},
        {"adb: error: failed to copy 'a.zip' to '/sdcard/KestrelFlasher/a.zip': remote "
         "secure_mkdirs failed: No such file or directory\n",
         "remote secure_mkdirs failed: No such file or directory", "no SD card"},
        {"adb: error: failed to get feature set: device offline\n", "device offline",
         "the phone is gone"},
        {"error: device 'S1' not found\n", "device 'S1' not found", "the phone is gone"},
        {"protocol failure\n", "protocol failure", "the phone is gone"},
        {"error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n",
         "device unauthorized", "not allowed USB debugging"},
        {"error: insufficient permissions for device: missing udev rules? user is in the plugdev "
         "group\n",
         "insufficient permissions for device: missing udev rules? user is in the plugdev group",
         "udev rule"},
        {"\nerror: adb gave no answer within 1 s\n", "adb gave no answer within 1 s",
         "did not answer in time"},
        {"adb: error: cannot stat 'a.zip': No such file or directory\n",
         "cannot stat 'a.zip': No such file or directory", ""},
        {"a.zip: 1 file pushed, 0 skipped. 32.3 MB/s (100 bytes in 0.001s)\n", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const QString output = QString::fromUtf8(c.output);
        EXPECT_EQ(AdbFailureReason(output), QString::fromUtf8(c.reason)) << c.output;
        const QString meaning = AdbFailureMeaning(AdbFailureReason(output));
        // An empty meaning marks a reason, such as a missing local file, that gets no explanation
        // for the user.
        if (*c.meaning) {
            EXPECT_TRUE(meaning.contains(QString::fromUtf8(c.meaning))) << c.output;
            // With a meaning, the description is "reason (meaning)"; without one, it is the reason
            // alone, which is empty for success output.
            EXPECT_EQ(DescribeAdbFailure(output),
                      QStringLiteral("%1 (%2)").arg(QString::fromUtf8(c.reason), meaning));
        } else {
            EXPECT_TRUE(meaning.isEmpty()) << c.output;
            EXPECT_EQ(DescribeAdbFailure(output), QString::fromUtf8(c.reason));
        }
    }
}

}  // namespace
}  // namespace kf
