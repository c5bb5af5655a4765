/*
 * Drives CMarketBridge directly, without a browser, against a local nginx server. Two QObjects
 * registered in the window registry receive what the bridge sends. The one in the market slot
 * passes app messages back into HandleAppMessage, which is how the download job's progress reaches
 * the bridge; the one in the wizard slot records package paths. The page's view of each download
 * arrives through the Host report callback as '@'-separated texts. Restart builds a new bridge on
 * the same home folder, as a new program run does.
 */
#include "market/marketbridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "market/marketurls.h"
#include "platform/appmessage.h"
#include "platform/knownfolders.h"
#include "platform/windowregistry.h"
#include "support/testservers.h"

namespace {

using namespace kftest;
using kf::CDownloadItem;
using kf::CMarketBridge;

// Stands where the market page stands (slot 0) and hands the download job's messages on.
class PageStandIn : public QObject {
public:
    // Set by Restart to the current bridge, and cleared before that bridge is destroyed.
    CMarketBridge* bridge = nullptr;
    bool event(QEvent* e) override {
        if (!kf::AppMessageEvent::Is(e)) {
            return QObject::event(e);
        }
        if (bridge) {
            bridge->HandleAppMessage(*static_cast<kf::AppMessageEvent*>(e));
        }
        // Every app message counts as handled, even while no bridge is set.
        return true;
    }
};

// Slot 1: records the package paths handed to the flash wizard.
class WizardStandIn : public QObject {
public:
    QStringList paths;
    bool event(QEvent* e) override {
        if (!kf::AppMessageEvent::Is(e)) {
            return QObject::event(e);
        }
        auto* m = static_cast<kf::AppMessageEvent*>(e);
        // The message's lParam carries the address of a QString, and the path is copied out at
        // once.
        if (m->message == kf::WM_FLASH_PACKAGE) {
            paths << *reinterpret_cast<const QString*>(m->lParam);
        }
        return true;
    }
};

// The file is not checked as opened, so an unreadable file reads as an empty array.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(nginx.Started()) << nginx.StartError().toStdString();
        // The documents folder of a user of our own.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
        kf::SetMarketBaseUrlForTesting(nginx.Url(""));
        // Registered before any download starts, so the download job's messages and the flash
        // requests find their receivers.
        kf::g_windowRegistry.Set(kf::slotMarket, &page);
        kf::g_windowRegistry.Set(kf::slotFlashWizard, &wizard);
        Restart();
    }
    void TearDown() override {
        bridge.reset();
        kf::SetMarketBaseUrlForTesting({});
        kf::SetProgramFolderForTesting({});
    }
    // A new program run: a new store opened on the same documents folder.
    void Restart() {
        // The page is cut off first, so no message delivered while the old bridge shuts down
        // reaches a deleted object.
        page.bridge = nullptr;
        bridge.reset();
        reports.clear();
        // The three callbacks collect report texts, answer from the phone field whether a phone is
        // connected, and count how often the flash page was shown. Refusals are recorded through
        // refuseFlash.
        CMarketBridge::Host host{[this](const QString& r) { reports << r; },
                                 [this] { return phone; }, [this] { ++flashPageShown; }};
        host.refuseFlash = [this](kf::FlashRefusal why) { refusals.push_back(why); };
        bridge = std::make_unique<CMarketBridge>(std::move(host));
        page.bridge = bridge.get();
        QString error;
        // A failed Open stops the test with its error text; a successful one has already made the
        // download folders.
        ASSERT_TRUE(bridge->Open(&error)) << error.toStdString();
    }
    // The reports about one URL, fields 5-7 each.
    QStringList Numbers(const QString& url) const {
        QStringList out;
        for (const QString& r : reports) {
            // A URL that itself holds '@' is split as well, so its field 0 never matches. Such
            // URLs need their own filter, as the '@' test uses.
            const QStringList f = r.split('@');
            if (f.value(0) == url) {
                out << f.mid(4, 3).join(',');
            }
        }
        return out;
    }
    bool Finished(const QString& url) const {
        const QStringList n = Numbers(url);
        // Done either way: 1,1,1 is complete and -1,1,1 is failed.
        return n.contains("1,1,1") || n.contains("-1,1,1");
    }
    QString Descriptor(const QString& url, const QString& title = "ROM") const {
        // Five '@'-joined fields as the download command takes them: URL, title, description,
        // version and file time.
        return QStringList{url, title, "desc", "1.0", "2026-12-01"}.join('@');
    }
    // Every file below the temporary home, relative to it.
    QStringList FilesAtHome() const {
        QStringList files;
        // Hidden files are included and subfolders are walked, so a file written anywhere under
        // home shows up.
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << QDir(home.path()).relativeFilePath(it.next());
        }
        files.sort();
        return files;
    }

    NginxServer nginx;
    QTemporaryDir home;
    PageStandIn page;
    WizardStandIn wizard;
    std::unique_ptr<CMarketBridge> bridge;
    QStringList reports;
    bool phone = false;
    int flashPageShown = 0;
    std::vector<kf::FlashRefusal> refusals;
};

TEST(DownSoftReport, EightFieldsAsTheyAreAndProgressParsedFromTheEnd) {
    CDownloadItem item;
    // The title keeps its quotes, script end tag and U+2028 as they are, because the report does
    // no escaping. A failed item gives -1@1@1 between the version and the file time.
    item.title = "标题 \"q\" </script>\u2028";
    item.description = "d";
    item.version = "v2";
    item.filetime = "2026-12-01";
    EXPECT_EQ(kf::BuildDownSoftReport(item, "http://h/a.zip", kf::kReportFailed),
              "http://h/a.zip@标题 \"q\" </script>\u2028@d@v2@-1@1@1@2026-12-01");

    QString url;
    kf::ReportNumbers n;
    // The last three '@' fields are the numbers and the rest is the URL, so a URL holding '@'
    // survives. With only two numbers, parsing fails.
    ASSERT_TRUE(kf::ParseProgressText("http://h/a@b.zip@10@20@30", &url, &n));
    EXPECT_EQ(url, "http://h/a@b.zip");
    EXPECT_EQ(QStringList({n.length, n.total, n.rate}), QStringList({"10", "20", "30"}));
    EXPECT_FALSE(kf::ParseProgressText("http://h/a.zip@10@20", &url, &n));
}

TEST_F(Bridge, DownloadRunsToTheRomFolderAndASecondCommandChangesNothing) {
    // 600 KB under slow/ arrives at about 300 KB/s, so it runs for about two seconds. That is long
    // enough for progress reports and for the second command to find it running.
    const QByteArray rom = nginx.Put("slow/rom.zip", RandomBytes(600 * 1024, 1));
    const QString url = nginx.Url("/slow/rom.zip");
    const QString romFolder = home.filePath("Documents/KestrelFlasher/Download/Rom/");
    EXPECT_EQ(bridge->RomFolder(), romFolder);
    EXPECT_TRUE(QDir(romFolder).exists()) << "the three folders are made when it opens";

    bridge->OnAppCommand(kf::cmdDownloadRom, Descriptor(url));
    // The second command arrives while the first download runs. It must neither restart the
    // download nor replace its title.
    bridge->OnAppCommand(kf::cmdDownloadRom, Descriptor(url, "another title"));
    ASSERT_TRUE(WaitFor([&] { return Finished(url); }));

    const QStringList numbers = Numbers(url);
    EXPECT_EQ(numbers.last(), "1,1,1");
    ASSERT_GE(numbers.size(), 2) << "progress while it runs (about 2 s at 300 KB/s)";
    // The report before the final one is a running one: the bytes so far, then the whole length.
    const QStringList running = numbers[numbers.size() - 2].split(',');
    EXPECT_GT(running[0].toLongLong(), 0);
    EXPECT_EQ(running[1].toLongLong(), rom.size());
    EXPECT_EQ(ReadFile(romFolder + "rom.zip"), rom);
    EXPECT_TRUE(reports.last().startsWith(url + "@ROM@desc@1.0@")) << "the first title stays";
    EXPECT_EQ(bridge->Store().FindByUrl(url)->state, CDownloadItem::stateComplete);
    // A single request in the server's log shows the second command started no transfer.
    EXPECT_EQ(nginx.AccessLog().filter("rom.zip").size(), 1) << "the second command was idle";

    // Complete: pressing again downloads nothing and tells the page so.
    reports.clear();
    bridge->OnAppCommand(kf::cmdDownloadRom, Descriptor(url));
    // processEvents lets any queued message arrive before the test checks that only the complete
    // report was sent and no request was made.
    QCoreApplication::processEvents();
    EXPECT_EQ(nginx.AccessLog().filter("rom.zip").size(), 1);
    EXPECT_EQ(Numbers(url), QStringList{"1,1,1"});
}

TEST_F(Bridge, DownloadPauseAndFlashNameTheSameDownloadWhenItsUrlHoldsAt) {
    const QByteArray rom = nginx.Put("slow/a@b/rom.zip", RandomBytes(600 * 1024, 6));
    const QString url = nginx.Url("/slow/a@b/rom.zip");
    // Matches reports that start with the exact URL followed by '@ROM@', since Numbers cannot
    // split such a URL.
    auto reportsOf = [this, &url] {
        return reports.filter(QRegularExpression("^" + QRegularExpression::escape(url) + "@ROM@"));
    };
    bridge->OnAppCommand(kf::cmdDownloadRom, Descriptor(url));
    ASSERT_NE(bridge->Store().FindByUrl(url), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !reportsOf().isEmpty(); })) << "progress of that URL";

    // Pausing stops the item at once and reports -2, the unfinished state; the same download
    // command then resumes it.
    bridge->OnAppCommand(kf::cmdPauseRom, url);
    EXPECT_EQ(bridge->Store().FindByUrl(url)->state, CDownloadItem::stateStopped);
    EXPECT_TRUE(reportsOf().last().contains("@-2@")) << reportsOf().last().toStdString();

    bridge->OnAppCommand(kf::cmdDownloadRom, Descriptor(url));
    ASSERT_TRUE(WaitFor([&] { return reportsOf().last().contains("@1@1@1@"); }));
    EXPECT_EQ(ReadFile(bridge->RomFolder() + "rom.zip"), rom);
    phone = true;
    bridge->OnAppCommand(kf::cmdFlashRom, url);
    EXPECT_EQ(wizard.paths, QStringList{bridge->RomFolder() + "rom.zip"});
    // No item was entered under the part of the URL before '@'.
    EXPECT_EQ(bridge->Store().FindByUrl(nginx.Url("/slow/a")), nullptr) << "never cut at '@'";
}

TEST_F(Bridge, FailedDownloadReportsMinusOneAndTheNextCommandResumes) {
    // Nothing is served at late.zip yet, so the first download fails.
    const QString url = nginx.Url("/late.zip");
    bridge->OnAppCommand(kf::cmdDownloadRom, Descriptor(url));
    ASSERT_TRUE(WaitFor([&] { return Finished(url); }));
    EXPECT_EQ(Numbers(url).last(), "-1,1,1");
    EXPECT_EQ(bridge->Store().FindByUrl(url)->state, CDownloadItem::stateStopped);

    // Half of it is there (as a cut transfer leaves it); the server has the package now.
    const QByteArray rom = nginx.Put("late.zip", RandomBytes(200 * 1024, 2));
    // 100 KB already on disk makes the next download ask for bytes from 102400 onward (100 ×
    // 1024), which the server answers with 206.
    QFile part(bridge->RomFolder() + "late.zip");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly | QIODevice::Truncate));
    part.write(rom.left(100 * 1024));
    part.close();
    reports.clear();
    bridge->OnAppCommand(kf::cmdDownloadRom, Descriptor(url));
    ASSERT_TRUE(WaitFor([&] { return Finished(url); }));
    EXPECT_EQ(Numbers(url).last(), "1,1,1");
    EXPECT_EQ(ReadFile(bridge->RomFolder() + "late.zip"), rom);
    EXPECT_TRUE(nginx.AccessLog().last().contains("206 range=[bytes=102400-]"))
        << nginx.AccessLog().last().toStdString();
}

TEST_F(Bridge, AfterARestartTheMainPageHearsOfEachDownloadInUrlOrderEachTimeItLoads) {
    // The missing URL sorts before the done one ('a-' before 'b'), the order in which the main
    // page must hear them.
    nginx.Put("b.zip", RandomBytes(1000, 3));
    const QString done = nginx.Url("/b.zip");
    const QString missing = nginx.Url("/a-missing.zip");
    bridge->OnAppCommand(kf::cmdDownloadRom, Descriptor(done));
    bridge->OnAppCommand(kf::cmdDownloadRom, Descriptor(missing));
    ASSERT_TRUE(WaitFor([&] { return Finished(done) && Finished(missing); }));

    Restart();
    // The index page finishes loading but is told nothing.
    bridge->OnPageComplete(CMarketBridge::IndexPageUrl());
    EXPECT_TRUE(reports.isEmpty()) << "only the main page is told";
    // Unfinished: no byte kept, whole length unknown.
    const QStringList expected = {missing + "@ROM@desc@1.0@-2@0@0@2026-12-01",
                                  done + "@ROM@desc@1.0@1@1@1@2026-12-01"};
    // Upper-casing the URL and turning the scheme back to lower case leaves the path in capitals,
    // yet the URL still counts as the main page.
    bridge->OnPageComplete(CMarketBridge::MainPageUrl().toUpper().replace("HTTP", "http"));
    EXPECT_EQ(reports, expected) << "the URL is compared without regard to case";
    reports.clear();
    bridge->OnPageComplete(CMarketBridge::MainPageUrl());
    EXPECT_EQ(reports, expected) << "a reloaded main page hears it again";

    // A package deleted since is no longer offered as complete; pressing fetches it again.
    QFile::remove(bridge->RomFolder() + "b.zip");
    reports.clear();
    bridge->OnPageComplete(CMarketBridge::MainPageUrl());
    // After deletion the row is unfinished, with 0 bytes kept of the known length of 1000.
    EXPECT_EQ(Numbers(done), QStringList{"-2,0,1000"}) << "gone, of 1000 bytes";
    bridge->OnAppCommand(kf::cmdDownloadRom, Descriptor(done));
    ASSERT_TRUE(WaitFor([&] { return Numbers(done).contains("1,1,1"); }));
    EXPECT_TRUE(QFile::exists(bridge->RomFolder() + "b.zip"));
}

TEST_F(Bridge, HostileDescriptorsWriteNothingOutsideTheRomFolder) {
    nginx.Put("rom.zip", "zip");
    // Dot segments written plainly, percent-encoded, or with encoded backslashes; a query naming
    // another path; a folder URL; and an empty URL.
    const QStringList urls = {
        nginx.Url("/.."),
        nginx.Url("/a/../../x"),
        nginx.Url("/a/%2e%2e%2f"),
        nginx.Url("/a/%2e%2e%2f%2e%2e%2fDownload.db"),
        nginx.Url("/a/..%5c..%5cevil"),
        nginx.Url("/rom.zip?name=../../../escape.zip"),
        nginx.Url("/dir/"),
        "",
    };
    for (const QString& url : urls) {
        bridge->OnAppCommand(kf::cmdDownloadRom, Descriptor(url));
    }
    // Waits until each URL that was entered has finished, by success or failure. Empty and refused
    // URLs are skipped.
    ASSERT_TRUE(WaitFor([&] {
        for (const QString& url : urls) {
            if (!url.isEmpty() && bridge->Store().FindByUrl(url) && !Finished(url)) {
                return false;
            }
        }
        return true;
    }));
    for (const QString& file : FilesAtHome()) {
        // 38 is the length of 'Documents/KestrelFlasher/Download/Rom/', so the rest must be a bare
        // file name. The only other file allowed is the store's Download.db.
        const bool inRomFolder = file.startsWith("Documents/KestrelFlasher/Download/Rom/") &&
                                 !file.mid(38).contains('/');
        EXPECT_TRUE(inRomFolder || file == "Documents/KestrelFlasher/Download.db")
            << file.toStdString();
    }
    EXPECT_EQ(bridge->Store().FindByUrl(nginx.Url("/..")), nullptr)
        << "a URL that names no file is not entered";
    // The query plays no part in the name: the file is named from the path.
    const CDownloadItem* query = bridge->Store().FindByUrl(urls[5]);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->_data, bridge->RomFolder() + "rom.zip");
}

TEST_F(Bridge, FlashHandsOnlyACompletePackageToTheWizardWhileAPhoneIsConnected) {
    nginx.Put("rom.zip", RandomBytes(5000, 4));
    const QString url = nginx.Url("/rom.zip");
    // Flashing a URL that is not yet a download is ignored without a refusal.
    bridge->OnAppCommand(kf::cmdFlashRom, url);  // unknown
    bridge->OnAppCommand(kf::cmdDownloadRom, Descriptor(url));
    ASSERT_TRUE(WaitFor([&] { return Finished(url); }));

    EXPECT_TRUE(refusals.empty()) << "nothing to say about an unknown URL";
    bridge->OnAppCommand(kf::cmdFlashRom, url);
    EXPECT_TRUE(wizard.paths.isEmpty()) << "no phone";
    EXPECT_EQ(flashPageShown, 0);
    EXPECT_EQ(refusals, std::vector{kf::FlashRefusal::noPhone}) << "the user is told why";

    phone = true;
    // A URL that is not in the store and a file path are both ignored without a refusal, as the
    // count of one below shows.
    bridge->OnAppCommand(kf::cmdFlashRom, url + "x");
    bridge->OnAppCommand(kf::cmdFlashRom, bridge->RomFolder() + "rom.zip");
    EXPECT_TRUE(wizard.paths.isEmpty()) << "only the URL of a download, never a path";
    // The URL as the download command entered it: without surrounding blanks.
    bridge->OnAppCommand(kf::cmdFlashRom, url + " ");
    EXPECT_EQ(wizard.paths, QStringList{bridge->RomFolder() + "rom.zip"});
    EXPECT_EQ(flashPageShown, 1);
    EXPECT_EQ(refusals.size(), 1u);

    // The package deleted since: said so, not handed on.
    ASSERT_TRUE(QFile::rename(bridge->RomFolder() + "rom.zip", bridge->RomFolder() + "moved"));
    bridge->OnAppCommand(kf::cmdFlashRom, url);
    EXPECT_EQ(wizard.paths.size(), 1);
    EXPECT_EQ(refusals.back(), kf::FlashRefusal::packageGone);
    ASSERT_TRUE(QFile::rename(bridge->RomFolder() + "moved", bridge->RomFolder() + "rom.zip"));

    // Unfinished: not offered.
    bridge->Store().FindByUrl(url)->state = CDownloadItem::stateStopped;
    bridge->OnAppCommand(kf::cmdFlashRom, url);
    EXPECT_EQ(wizard.paths.size(), 1);
}

TEST_F(Bridge, NavigationErrorsGoToTheLocalErrorPageButNeverBecauseItFailed) {
    QTemporaryDir program;
    kf::SetProgramFolderForTesting(program.path());
    const QString errorPage = program.filePath("download/404.html");
    // With no 404.html in the program's download folder, there is no page to go to.
    EXPECT_EQ(bridge->NavigationErrorTarget(CMarketBridge::IndexPageUrl()), QString())
        << "no error page to show";
    QDir().mkpath(program.filePath("download"));
    QFile f(errorPage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(bridge->NavigationErrorTarget(CMarketBridge::IndexPageUrl()), errorPage);
    // The error page's own URL, with or without a query, gives no target. So an error page that
    // fails to load never sends the browser back to itself.
    EXPECT_EQ(bridge->NavigationErrorTarget(QUrl::fromLocalFile(errorPage).toString()), QString());
    EXPECT_EQ(bridge->NavigationErrorTarget(QUrl::fromLocalFile(errorPage).toString() + "?from=x"),
              QString());
}

}  // namespace
