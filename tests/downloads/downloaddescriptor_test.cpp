#include "downloads/downloaddescriptor.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadDescriptor, TheUrlIsAllBeforeTheFourTextsSoItMayHoldAt) {
    struct Case {
        QString text;
        QStringList fields;  // url, title, description, version, filetime
    };
    const std::vector<Case> cases = {
        {"http://h/a.zip@T@D@V@F", {"http://h/a.zip", "T", "D", "V", "F"}},
        {"http://u@h/a@b.zip@T@D@V@F", {"http://u@h/a@b.zip", "T", "D", "V", "F"}},
        {" http://h/a@b.zip \t@T@@@", {"http://h/a@b.zip", "T", "", "", ""}},
        {"http://h/a@b.zip@@@@@", {"http://h/a@b.zip@", "", "", "", ""}},
        // An older page's shorter text: read from the left.
        {"http://h/a.zip@T", {"http://h/a.zip", "T", "", "", ""}},
        {"http://h/a.zip", {"http://h/a.zip", "", "", "", ""}},
        {"", {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        const kf::CDownloadItem item = kf::ParseDownloadDescriptor(c.text);
        EXPECT_EQ(
            QStringList({item.url, item.title, item.description, item.version, item.filetime}),
            c.fields)
            << c.text.toStdString();
        if (c.fields.size() == 5 && c.text.count('@') >= 4) {
            // The flash and pause commands name the same download by their whole text.
            EXPECT_EQ(kf::CommandUrl(" " + item.url + " "), item.url);
        }
    }
}

}  // namespace
