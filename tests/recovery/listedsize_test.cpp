#include <gtest/gtest.h>

#include "recovery/getmobilefilesize.h"

namespace kf {
namespace {

TEST(ParseListedSize, ToolboxBusyboxAndErrors) {
    struct Case {
        const char* listing;
        const char* size;
    } cases[] = {
        // toolbox: permissions, owner, group, size, date, time, name
        {"-rw-rw-r-- system   sdcard_rw 52428800 2011-06-01 14:03 update.zip\r\n", "52428800"},
        // busybox and newer phones: a link count before the owner
        {"-rw-rw-r--    1 system   sdcard_rw  52428800 Jun  1 14:03 /sdcard/x.zip\r\n", "52428800"},
        {"-rw-rw-r-- 1 root sdcard_rw 0 2011-06-01 14:03 my rom.zip\r\n", "0"},
        // busybox on a phone without user names: numeric owner and group, which the size must
        // not be taken from
        {"-rw-r--r--    1 1000     1015      300004 Jun  1 14:03 rom.zip\r\n", "300004"},
        {"-rw-r--r--    1 0        0        52428800 Dec 31  2011 /sdcard/KestrelFlasher/a.zip\n",
         "52428800"},
        // toolbox with numeric ids, and names with blanks and date-like words
        {"-rw-rw-r-- 1000     1015      300004 2012-06-01 14:03 my rom 2011-06-01 14:03.zip\r\n",
         "300004"},
        {"-rw-rw-r-- system   sdcard_rw 77 2012-06-01 14:03 Jun 1 14:03.zip\r\n", "77"},
        // an owner named like a month does not pass for a date
        {"-rw-r--r--    1 May      12        4096 Jun  1 14:03 x.zip\n", "4096"},
        {"/sdcard/KestrelFlasher/update.zip: No such file or directory\r\n", ""},
        {"error: device 'S' not found\n", ""},
        {"", ""},
        {"-rw-rw-r-- system sdcard_rw", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGetMobileFileSize::ParseListedSize(QString::fromUtf8(c.listing)),
                  QString::fromUtf8(c.size))
            << c.listing;
    }
}

}  // namespace
}  // namespace kf
