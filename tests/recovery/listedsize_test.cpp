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
