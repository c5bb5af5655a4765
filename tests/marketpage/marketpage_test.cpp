/*
 * Runs the market view with its real browser against MarketSite, a local server with three
 * packages and their descriptions, shared by the whole suite. Each test gets a fresh home folder,
 * so the documents folder, the store and the ROM folder start empty, and the market base points at
 * the site. Tests act through the page's script object KfMarket and its rows, read state back with
 * Js and wait with PageSays. The bridge's store and the server's access log confirm what happened,
 * and later tests build a whole CMainFrame.
 */
#include "pages/rommarketview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QVariant>
#include <memory>

#include "controls/hoverbutton.h"
#include "downloads/downloaditem.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
#include "mainwindow/topview.h"
#include "market/htmlctrl.h"
#include "market/marketurls.h"
#include "pages/brushromview.h"
#include "pages/mymobileview.h"
#include "platform/appmessage.h"
#include "platform/knownfolders.h"
#include "platform/uilanguage.h"
#include "platform/windowregistry.h"
#include "support/marketsite.h"
#include "support/standin.h"
#include "support/testservers.h"
#include "ui/uitest.h"

namespace kf {
namespace {

using kftest::JsString;
using kftest::MarketSite;
using kftest::SaveWhenDrawn;
using kftest::WaitFor;

// A few test packages at 1 MB/s, as the market script serves them.
MarketSite* MakeSite() {
    // The sizes are 3 MB, 64 KB and 256 KB: at 1 MB/s big.zip takes about three seconds, while
    // small.zip is done almost at once. late.zip's JSON has no description key, so its reports
    // carry an empty description.
    return new MarketSite({
        {"big.zip", kftest::RandomBytes(3 << 20, 1),
         R"({"name": "Kestrel 纯净版", "version": "4.4.4",
            "description": "基于原生系统精简，流畅省电。", "downloads": 3})"},
        {"small.zip", kftest::RandomBytes(64 << 10, 2),
         R"({"name": "远山稳定版", "version": "1.2.0",
            "description": "以稳定为先，适合日常主力机。", "downloads": 9})"},
        {"late.zip", kftest::RandomBytes(256 << 10, 3),
         R"({"name": "蓝鹊 ROM", "version": "2.3.7-20261201"})"},
    });
}

class MarketPage : public ::testing::Test {
protected:
    // One server for the whole suite, started before the first test and deleted after the last.
    static void SetUpTestSuite() { s_site = MakeSite(); }
    static void TearDownTestSuite() {
        delete s_site;
        s_site = nullptr;
    }

    void SetUp() override {
        // A server that failed to start leaves an error text, and each test stops with it.
        ASSERT_TRUE(s_site->error.isEmpty()) << s_site->error.toStdString();
        // A user of our own: the documents folder lies in a fresh home.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
        // Url(QString()) is the site's base with no trailing slash, the same form MarketBaseUrl
        // returns.
        SetMarketBaseUrlForTesting(s_site->Url(QString()));
    }
    void TearDown() override {
        view.reset();
        SetMarketBaseUrlForTesting({});
        ReloadMarketSettings();
    }

    void Open() {
        view = std::make_unique<CRomMarketView>();
        view->show();
        // Fails the test unless the market's main page finishes loading in the new view.
        ASSERT_TRUE(MainPageReady(view.get()));
    }
    static bool MainPageReady(CRomMarketView* market) { return kftest::MainPageReady(market); }
    CHtmlCtrl* Browser() const { return view->Browser(); }
    static QVariant Js(CHtmlCtrl* browser, const QString& script) {
        return kftest::RunJs(browser, script);
    }
    QVariant Js(const QString& script) const { return Js(Browser(), script); }
    bool PageSays(const QString& condition, int timeoutMs = 90000) const {
        return kftest::PageSays(Browser(), condition, timeoutMs);
    }
    static QString Row(const QString& url) { return kftest::MarketRow(url); }
    QString Status(const QString& url) const {
        // A URL with no row yields an empty text rather than a script error, because the row
        // expression falls back to an empty object.
        return Js(QStringLiteral("(%1||{}).status").arg(Row(url))).toString();
    }
    void PressButton(const QString& url) {
        ASSERT_TRUE(kftest::PressRowButton(Browser(), url))
            << "no enabled button for " << url.toStdString();
    }
    // The report texts the page has received so far, in the order they arrived.
    QStringList Reports() const { return Js("KfMarket.state.reports").toStringList(); }
    // Every file below the home folder, relative to it.
    QStringList FilesAtHome() const {
        QStringList files;
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << QDir(home.path()).relativeFilePath(it.next());
        }
        return files;
    }
    QString RomFolder() const { return home.filePath("Documents/KestrelFlasher/Download/Rom/"); }
    // The package's URL as the page lists it, ending in a '#sha256=' fragment.
    QString PackageUrl(const QString& name) const { return kftest::PackageUrl(Browser(), name); }

    static MarketSite* s_site;
    QTemporaryDir home;
    std::unique_ptr<CRomMarketView> view;
};

MarketSite* MarketPage::s_site = nullptr;

TEST_F(MarketPage, DownloadButtonsRunDownloadsThatThePageFollowsToTheEnd) {
    Open();
    // The browser fills the view 3 pixels in from the left, at 974 by 520.
    EXPECT_EQ(Browser()->geometry(), QRect(3, 0, 974, 520));
    EXPECT_EQ(g_windowRegistry.Get(slotMarket), view.get());
    const QString small = PackageUrl("small.zip");
    const QString big = PackageUrl("big.zip");
    ASSERT_TRUE(small.startsWith(s_site->Url("/packages/small.zip#sha256=")))
        << small.toStdString();

    PressButton(small);
    ASSERT_TRUE(PageSays(Row(small) + ".status === 'complete'"));
    PressButton(big);
    ASSERT_TRUE(PageSays(Row(big) + ".status === 'running' && " + Row(big) + ".bytes > 500000"));
    SaveWhenDrawn(view.get(), "market_page_downloading");
    ASSERT_TRUE(PageSays(Row(big) + ".status === 'complete'"));
    // At least three reports are expected: about three seconds at 1 MB/s with progress about every
    // 500 ms, then the final one.
    EXPECT_GE(Js(Row(big) + ".reports").toInt(), 3) << "progress about every 500 ms, then done";

    CFileMgr& store = view->Bridge().Store();
    for (const QString& name : {QStringLiteral("small.zip"), QStringLiteral("big.zip")}) {
        // Both downloaded files must match the site's sources, compared by hash.
        EXPECT_EQ(kftest::FileSha256(RomFolder() + name), kftest::FileSha256(s_site->Source(name)));
    }
    ASSERT_NE(store.FindByUrl(big), nullptr);
    EXPECT_EQ(store.FindByUrl(big)->state, CDownloadItem::stateComplete);
    EXPECT_EQ(store.FindByUrl(big)->title, QStringLiteral("Kestrel 纯净版"));

    // Pressing download again for a complete package downloads nothing; the page is told that
    // it is complete.
    const int requests = s_site->nginx.AccessLog().filter("/big.zip").size();
    const int reports = Reports().size();
    // Command 1001 is sent with junk title, description, version and file time. The store keeps
    // the title it already had, and the report carries that title.
    Js(QStringLiteral("KfMarket.command(1001, [%1, 'x', 'y', 'z', 'w'])").arg(JsString(big)));
    ASSERT_TRUE(PageSays(QStringLiteral("KfMarket.state.reports.length > %1").arg(reports)));
    // Fields 2 to 7 are title, description and version, then 1@1@1 for complete.
    EXPECT_EQ(Reports().last().section('@', 1, 6),
              "Kestrel 纯净版@基于原生系统精简，流畅省电。@4.4.4@1@1@1");
    EXPECT_EQ(s_site->nginx.AccessLog().filter("/big.zip").size(), requests);
    EXPECT_EQ(store.FindByUrl(big)->title, QStringLiteral("Kestrel 纯净版"));
}

TEST_F(MarketPage, FailedDownloadShowsResumeWhichFetchesTheRest) {
    Open();
    const QString late = PackageUrl("late.zip");
    ASSERT_FALSE(late.isEmpty());
    // The server lost the package for a while.
    QFile::rename(s_site->Served("late.zip"), s_site->Served("late.zip.away"));
    PressButton(late);
    ASSERT_TRUE(PageSays(Row(late) + ".status === 'failed'"));
    // late.zip has no description, so that field is empty; -1@1@1 is the failed state.
    EXPECT_EQ(Reports().last().section('@', 1, 6), "蓝鹊 ROM@@2.3.7-20261201@-1@1@1");
    EXPECT_EQ(view->Bridge().Store().FindByUrl(late)->state, CDownloadItem::stateStopped);

    // Half of it had arrived; the package is back: resume fetches the rest only.
    const QByteArray bytes = [] {
        QFile f(s_site->Source("late.zip"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    MarketSite::Write(RomFolder() + "late.zip", bytes.left(100000));
    QFile::rename(s_site->Served("late.zip.away"), s_site->Served("late.zip"));
    PressButton(late);
    ASSERT_TRUE(PageSays(Row(late) + ".status === 'complete'"));
    EXPECT_EQ(kftest::FileSha256(RomFolder() + "late.zip"), kftest::Sha256(bytes));
    // The resumed request starts at byte 100000, the size of the partial file.
    EXPECT_TRUE(
        s_site->nginx.AccessLog().filter("/late.zip").last().contains("range=[bytes=100000-]"));
    SaveWhenDrawn(view.get(), "market_page_resumed");
}

TEST_F(MarketPage, AfterARestartTheMainPageListsEachDownloadInUrlOrderEachTimeItLoads) {
    Open();
    const QString small = PackageUrl("small.zip");
    const QString big = PackageUrl("big.zip");
    PressButton(small);
    ASSERT_TRUE(PageSays(Row(small) + ".status === 'complete'"));
    // big.zip stops half-way when the program ends.
    PressButton(big);
    ASSERT_TRUE(PageSays(Row(big) + ".bytes > 0"));
    // Destroying the view ends this run with big.zip half there.
    view.reset();
    const qint64 kept = QFileInfo(RomFolder() + "big.zip").size();
    ASSERT_GT(kept, 0);

    Open();
    // Unfinished with the bytes kept and the whole length: the row shows its true share.
    const QStringList expected = {big + "@Kestrel 纯净版@基于原生系统精简，流畅省电。@4.4.4@-2@" +
                                      QString::number(kept) + "@" + QString::number(3 << 20) + "@" +
                                      Js(Row(big) + ".date").toString(),
                                  small + "@远山稳定版@以稳定为先，适合日常主力机。@1.2.0@1@1@1@" +
                                      Js(Row(small) + ".date").toString()};
    // The expected list has big before small; this holds because the two URLs first differ at 'b'
    // and 's'.
    ASSERT_LT(big, small);
    ASSERT_TRUE(PageSays("KfMarket.state.reports.length >= 2"));
    EXPECT_EQ(Reports(), expected);
    EXPECT_EQ(Status(big), "unfinished");
    EXPECT_EQ(Js(Row(big) + ".bytes").toLongLong(), kept);
    EXPECT_EQ(Status(small), "complete");

    // A reload is a new document: it hears the list again.
    Js("window.oldDocument = true");
    // The flag set before the reload is gone only in a new document.
    Browser()->reload();
    ASSERT_TRUE(
        PageSays("!window.oldDocument && KfMarket.state.ready === true && "
                 "KfMarket.state.reports.length >= 2"));
    EXPECT_EQ(Reports(), expected);
}

TEST_F(MarketPage, PauseStopsTheDownloadAndContinueFetchesTheRestWithARange) {
    Open();
    const QString big = PackageUrl("big.zip");
    const QString path = RomFolder() + "big.zip";
    PressButton(big);
    ASSERT_TRUE(PageSays(Row(big) + ".status === 'running' && " + Row(big) + ".bytes > 300000"));
    PressButton(big);  // the running row's button pauses
    ASSERT_TRUE(PageSays(Row(big) + ".status === 'unfinished'"));
    // The file size is read only once no download runs, so the file cannot still grow.
    ASSERT_TRUE(WaitFor([&] { return !view->Bridge().AnyDownloadRunning(); }));
    const qint64 kept = QFileInfo(path).size();
    // Fields 5 to 7 of the last report: -2, the bytes kept, and 3145728, the whole length (3 <<
    // 20).
    EXPECT_EQ(Reports().last().section('@', 4, 6),
              "-2@" + QString::number(kept) + "@" + QString::number(3 << 20));
    EXPECT_EQ(Js(Row(big) + ".bytes").toLongLong(), kept);
    EXPECT_EQ(view->Bridge().Store().FindByUrl(big)->state, CDownloadItem::stateStopped);
    // Nothing more arrives while it is paused.
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(QFileInfo(path).size(), kept);
    // The paused row's button now shows the continue label.
    EXPECT_TRUE(PageSays("document.querySelector('.row[data-url=' + JSON.stringify(" +
                         JsString(big) + ") + '] .btn').textContent === '继续下载'"));
    SaveWhenDrawn(view.get(), "market_page_paused");

    PressButton(big);
    ASSERT_TRUE(PageSays(Row(big) + ".status === 'complete'"));
    EXPECT_EQ(kftest::FileSha256(path), kftest::FileSha256(s_site->Source("big.zip")));
    EXPECT_TRUE(s_site->nginx.AccessLog()
                    .filter("/big.zip")
                    .last()
                    .contains(QStringLiteral("range=[bytes=%1-]").arg(kept)))
        << s_site->nginx.AccessLog().filter("/big.zip").last().toStdString();
}

// "下载" pressed and the pointer left resting there: the flash button that replaces it does
// nothing until the pointer has left it, so a late click is never taken for "刷机".
TEST_F(MarketPage, AFinishedDownloadsFlashButtonWaitsForThePointerToLeave) {
    Open();
    const QString small = PackageUrl("small.zip");
    PressButton(small);
    ASSERT_TRUE(PageSays(Row(small) + ".status === 'complete'"));
    // A script expression for this row's button, with the URL quoted by JsString inside the
    // selector.
    const QString button = QStringLiteral(
                               "document.querySelector('.row[data-url=' + "
                               "JSON.stringify(%1) + '] .btn')")
                               .arg(kftest::JsString(small));
    // The page draws the new state a moment after it has it.
    ASSERT_TRUE(PageSays(button + ".classList.contains('flash')"));
    // 'held' marks a button that ignores clicks until the pointer leaves it.
    EXPECT_TRUE(Js(button + ".classList.contains('held')").toBool());
    EXPECT_EQ(Js(button + ".textContent").toString(), QStringLiteral("刷机"));
    kftest::SaveWhenDrawn(view.get(), QStringLiteral("market_flash_waits_for_pointer"));
    // This press comes while the pointer still rests on the button. 300 ms later no refusal note
    // has appeared, so the press did nothing.
    ASSERT_TRUE(kftest::PressRowButton(Browser(), small, true));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(view->FlashRefusalNote(), nullptr) << "the late click did nothing";

    // The pointer is moved through the focus proxy when the browser has one, to a point near the
    // corner, away from the row's button.
    QWidget* surface = Browser()->focusProxy() ? Browser()->focusProxy() : Browser();
    QTest::mouseMove(surface, QPoint(8, 8));
    ASSERT_TRUE(PageSays("!" + button + ".classList.contains('held')"));
    // With no phone connected, a working flash button shows the refusal note, which proves the
    // press was taken.
    PressButton(small);
    ASSERT_TRUE(WaitFor([&] { return view->FlashRefusalNote() != nullptr; }))
        << "once the pointer has left, it is the flash button";
    // Closes the note so it does not outlive the test.
    view->FlashRefusalNote()->close();
}

// Cut texts of the list say themselves whole under the pointer; the version column is wide
// enough for the catalogue's versions.
TEST_F(MarketPage, CutCellsCarryTheirWholeTextAsATooltip) {
    Open();
    // Collects the text of every cell whose content overflows and that has no title; the list must
    // be empty.
    const QVariantList cut = Js("Array.prototype.map.call(document.querySelectorAll('.row .cell'),"
                                "function(c){return c.scrollWidth > c.clientWidth && "
                                "c.title === '' ? c.textContent : '';}).filter(String)")
                                 .toList();
    EXPECT_TRUE(cut.isEmpty()) << cut.value(0).toString().toStdString();
    // For each row, whether its second cell, the version, shows all of its text.
    const QVariantList version =
        Js("Array.prototype.map.call(document.querySelectorAll('.row'),"
           "function(r){var c=r.children[1];return c.scrollWidth <= c.clientWidth;})")
            .toList();
    ASSERT_FALSE(version.isEmpty());
    for (const QVariant& whole : version) {
        EXPECT_TRUE(whole.toBool());
    }
}

TEST_F(MarketPage, ALongDescriptionShowsInFullUnderThePointer) {
    Open();
    const QString big = PackageUrl("big.zip");
    // The start of a selector for big.zip's row, left open so ' .name' or ' .full' can be appended
    // inside the quotes.
    const QString row =
        "document.querySelector('.row[data-url=' + JSON.stringify(" + JsString(big) + ") + ']";
    // The point 10 pixels into the name cell and halfway down it, in page coordinates.
    const QVariantList at = Js("(function(){var r=" + row +
                               " .name').getBoundingClientRect();"
                               "return [r.left+10, r.top+r.height/2];})()")
                                .toList();
    ASSERT_EQ(at.size(), 2);
    // The full description stays hidden until the pointer is over the name.
    EXPECT_EQ(Js("getComputedStyle(" + row + " .full')).display").toString(), "none");
    QTest::mouseMove(Browser()->focusProxy(), QPoint(int(at[0].toDouble()), int(at[1].toDouble())));
    ASSERT_TRUE(PageSays("getComputedStyle(" + row + " .full')).display === 'block'"));
    EXPECT_EQ(Js(row + " .full').textContent").toString(),
              QStringLiteral("基于原生系统精简，流畅省电。"));
    SaveWhenDrawn(view.get(), "market_page_description_hover");
}

TEST_F(MarketPage, TheSettingsFileNamesTheMarketTheProgramOpensAndSendsAsReferer) {
    // Clears the test override, so the settings file decides the market.
    SetMarketBaseUrlForTesting({});
    QDir().mkpath(home.filePath(".config/KestrelFlasher"));
    MarketSite::Write(home.filePath(".config/KestrelFlasher/KestrelFlasher.conf"),
                      "[market]\nurl=" + s_site->Url("/").toUtf8() + "\n");
    ReloadMarketSettings();
    ASSERT_EQ(MarketBaseUrl(), s_site->Url(QString()));
    Open();
    const QString small = PackageUrl("small.zip");
    PressButton(small);
    ASSERT_TRUE(PageSays(Row(small) + ".status === 'complete'"));
    // The download's request carried the referer built from the settings: the base with a slash.
    EXPECT_TRUE(s_site->nginx.AccessLog()
                    .filter("/small.zip")
                    .last()
                    .contains("referer=[" + s_site->Url("/") + "]"))
        << s_site->nginx.AccessLog().filter("/small.zip").last().toStdString();
}

TEST_F(MarketPage, HostileDescriptorsWriteNothingOutsideTheRomFolder) {
    Open();
    const QStringList urls = {s_site->Url("/.."), s_site->Url("/a/../../x"),
                              s_site->Url("/a/%2e%2e%2f"), s_site->Url("/a/%2e%2e%2fDownload.db"),
                              s_site->Url("/packages/small.zip?to=../../../evil.zip")};
    // The title holds quotes, a script end tag, U+2028, a backslash, Chinese and an emoji, to show
    // it comes back unchanged.
    const QString title = QStringLiteral("\"q\" '</script><b>%1\\ 标题 😀").arg(QChar(0x2028));
    for (const QString& url : urls) {
        Js(QStringLiteral("KfMarket.command(1001, [%1, %2, 'd', 'v', 'f'])")
               .arg(JsString(url), JsString(title)));
        WaitFor([] { return false; }, 100);
    }
    CFileMgr& store = view->Bridge().Store();
    // The last URL counts as entered once it appears in the store.
    ASSERT_TRUE(WaitFor([&] { return store.FindByUrl(urls.last()) != nullptr; }));
    EXPECT_EQ(store.FindByUrl(urls[0]), nullptr) << "a URL that names no file is refused";
    EXPECT_EQ(store.FindByUrl(urls[2]), nullptr) << "%2e%2e%2f arrives as written: no file either";
    // '/a/../../x' ends as the file x, and the encoded path ends as Download.db inside the ROM
    // folder, one folder below the store's own Download.db. The query names no file.
    EXPECT_EQ(store.FindByUrl(urls[1])->_data, RomFolder() + "x");
    EXPECT_EQ(store.FindByUrl(urls[3])->_data, RomFolder() + "Download.db");
    EXPECT_EQ(store.FindByUrl(urls[4])->_data, RomFolder() + "small.zip");
    // Three entered downloads give at least three reports.
    ASSERT_TRUE(WaitFor([&] { return Reports().size() >= 3; }))
        << Reports().join('\n').toStdString();
    for (const QString& report : Reports()) {
        EXPECT_EQ(report.section('@', 1, 1), title) << "the title comes back unchanged";
    }
    for (const QString& file : FilesAtHome()) {
        // Four slashes mean a file directly inside the ROM folder.
        EXPECT_TRUE(
            file == "Documents/KestrelFlasher/Download.db" ||
            (file.startsWith("Documents/KestrelFlasher/Download/Rom/") && file.count('/') == 4))
            << file.toStdString();
    }
}

// Slot 1: what the flash wizard is handed.
class WizardStandIn : public QObject {
public:
    // The path of each WM_FLASH_PACKAGE message, in order; other app messages are taken and
    // dropped.
    QStringList paths;
    bool event(QEvent* e) override {
        if (!AppMessageEvent::Is(e)) {
            return QObject::event(e);
        }
        auto* m = static_cast<AppMessageEvent*>(e);
        if (m->message == WM_FLASH_PACKAGE) {
            paths << *reinterpret_cast<const QString*>(m->lParam);
        }
        return true;
    }
};

TEST_F(MarketPage, FlashButtonHandsTheDownloadedPackageToTheWizardOnlyWithAPhone) {
    kftest::StandIn standIn;
    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    WizardStandIn wizard;
    // Registered in the wizard slot, so the market's flash request comes here instead of to the
    // frame's wizard page.
    g_windowRegistry.Set(slotFlashWizard, &wizard);
    CRomMarketView* market = frame.MiddleFrm()->RomMarketView();
    CHtmlCtrl* browser = market->Browser();
    // Waits up to 90 s for a script condition. A script error counts as false, so a row that is
    // not there yet does not end the wait.
    auto pageSays = [&](const QString& condition) {
        return WaitFor(
            [&] {
                return Js(browser, QStringLiteral("(function(){try{return !!(%1);}catch(e){"
                                                  "return false;}})()")
                                       .arg(condition))
                    .toBool();
            },
            90000);
    };
    ASSERT_TRUE(MainPageReady(market));
    // The listed URL of small.zip, found in the page's order by its name just before the '#'
    // fragment.
    const QString small =
        Js(browser,
           "KfMarket.state.order.filter(function(u){return u.indexOf('/small.zip#')>0;})[0]")
            .toString();
    Js(browser, QStringLiteral("KfMarket.download(%1)").arg(JsString(small)));
    ASSERT_TRUE(pageSays(Row(small) + ".status === 'complete'"));

    // Without a phone the button says why it cannot (a note on the window; the program runs on).
    ASSERT_TRUE(kftest::PressRowButton(browser, small));
    ASSERT_TRUE(WaitFor([&] { return market->FlashRefusalNote() != nullptr; }));
    QMessageBox* note = market->FlashRefusalNote();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(note));
    EXPECT_EQ(note->text(), QStringLiteral("请先连接手机"));
    kftest::SaveScreenshot(note, QStringLiteral("market_flash_without_phone"));
    EXPECT_TRUE(wizard.paths.isEmpty()) << "no phone";
    // The program stays on the market page after the refusal.
    EXPECT_EQ(frame.MiddleFrm()->CurrentPage(), pageMarket);
    // Return answers the note, and the test then waits until the view no longer holds it.
    QTest::keyClick(note, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return market->FlashRefusalNote() == nullptr; }));

    // Adds a phone and starts the search, then waits up to 90 s for it to count as connected.
    standIn.AddPhone(QStringLiteral("KF0001"));
    frame.StartDeviceSearch();
    ASSERT_TRUE(
        WaitFor([&] { return frame.GetPhoneInfo().Snapshot().nState == phoneConnected; }, 90000));
    Js(browser, QStringLiteral("KfMarket.flash(%1)").arg(JsString(small)));
    ASSERT_TRUE(WaitFor([&] { return !wizard.paths.isEmpty(); }));
    EXPECT_EQ(wizard.paths, QStringList{RomFolder() + "small.zip"});
    EXPECT_EQ(frame.MiddleFrm()->CurrentPage(), pageFlash);
    // The slot is cleared before wizard, a local object, goes out of scope.
    g_windowRegistry.Clear(slotFlashWizard, &wizard);
    frame.close();
}

// Clicks the centre of an element of the page shown, as a user does.
bool ClickElement(CHtmlCtrl* browser, const QString& selector) {
    const QVariantList at =
        kftest::RunJs(browser, QStringLiteral("(function(){var b=document.querySelector(%1);"
                                              "if(!b||b.disabled||b.hidden) return [];"
                                              "var r=b.getBoundingClientRect();"
                                              "return [r.left+r.width/2, r.top+r.height/2];})()")
                                   .arg(JsString(selector)))
            .toList();
    // A missing, disabled or hidden element gives an empty list and no click.
    if (at.size() != 2) {
        return false;
    }
    QTest::mouseClick(browser->focusProxy() ? browser->focusProxy() : browser, Qt::LeftButton,
                      Qt::NoModifier, QPoint(int(at[0].toDouble()), int(at[1].toDouble())));
    return true;
}

TEST_F(MarketPage, TheOfflinePageOffersTheLocalPackagesAndTheMarketComesBack) {
    // Read before the StandIn exists, so this is the page the build puts beside the program. Later
    // calls give the path inside the StandIn's program folder.
    const QString offlineSource = OfflineMarketPagePath();
    kftest::StandIn standIn;
    // The stand-in's program folder gets the offline page the build puts beside the program.
    QDir().mkpath(QFileInfo(OfflineMarketPagePath()).path());
    ASSERT_TRUE(QFile::copy(offlineSource, OfflineMarketPagePath()));
    standIn.AddPhone(QStringLiteral("KF0001"));
    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    WizardStandIn wizard;
    CRomMarketView* market = frame.MiddleFrm()->RomMarketView();
    CHtmlCtrl* browser = market->Browser();
    auto pageSays = [&](const QString& condition) { return kftest::PageSays(browser, condition); };
    // The offline page's file URL. The browser's URL may carry a query after it, hence startsWith.
    const QString errorPage = QUrl::fromLocalFile(OfflineMarketPagePath()).toString();
    // True once the browser shows the offline page and its document has finished loading.
    auto offlineShown = [&] {
        return WaitFor([&] { return browser->url().toString().startsWith(errorPage); }) &&
               pageSays("document.readyState === 'complete'");
    };
    ASSERT_TRUE(MainPageReady(market));
    ASSERT_TRUE(
        WaitFor([&] { return frame.GetPhoneInfo().Snapshot().nState == phoneConnected; }, 60000));
    frame.MiddleFrm()->ShowPage(pageMarket);
    const QString small = kftest::PackageUrl(browser, "small.zip");
    ASSERT_TRUE(kftest::PressRowButton(browser, small));
    ASSERT_TRUE(pageSays(Row(small) + ".status === 'complete'"));

    // The market goes away; F5 tries it and lands on the offline page, which lists the package.
    kftest::RefusedPort down;
    // The base moves to a port that refuses connections, so F5 fails to load the market.
    SetMarketBaseUrlForTesting(QStringLiteral("http://127.0.0.1:%1").arg(down.Port()));
    QTest::keyClick(&frame, Qt::Key_F5);
    ASSERT_TRUE(offlineShown()) << browser->url().toString().toStdString();
    // One local package, small.zip, listed under its market URL and title.
    ASSERT_TRUE(pageSays("document.querySelectorAll('#local li').length === 1"));
    EXPECT_EQ(kftest::RunJs(browser, "document.querySelector('#local li').dataset.url").toString(),
              small);
    EXPECT_TRUE(kftest::RunJs(browser, "document.querySelector('#local .title').textContent")
                    .toString()
                    .startsWith(QStringLiteral("远山稳定版")));
    SaveWhenDrawn(&frame, "market_offline_local_packages");

    // Its flash button does what the market's does.
    g_windowRegistry.Set(slotFlashWizard, &wizard);
    ASSERT_TRUE(ClickElement(browser, "#local li button.flash"));
    ASSERT_TRUE(WaitFor([&] { return !wizard.paths.isEmpty(); }));
    EXPECT_EQ(wizard.paths, QStringList{RomFolder() + "small.zip"});
    EXPECT_EQ(frame.MiddleFrm()->CurrentPage(), pageFlash);
    // Gives the slot back to the frame's own wizard page for the file chooser step.
    g_windowRegistry.Set(slotFlashWizard, frame.MiddleFrm()->BrushRomView());

    // "打开本地刷机包…": the wizard with its file chooser in the ROM folder.
    frame.MiddleFrm()->ShowPage(pageMarket);
    ASSERT_TRUE(ClickElement(browser, "#open-local"));
    CBrushRomView* wizardPage = frame.MiddleFrm()->BrushRomView();
    ASSERT_TRUE(WaitFor([&] { return wizardPage->FileDialog() != nullptr; }));
    EXPECT_EQ(frame.MiddleFrm()->CurrentPage(), pageFlash);
    // The chooser opens in the ROM folder; the paths are compared in absolute form.
    EXPECT_EQ(QDir(wizardPage->FileDialog()->directory()).absolutePath(),
              QDir(RomFolder()).absolutePath());
    // Rejecting closes the chooser, so the frame can become active again.
    wizardPage->FileDialog()->reject();

    // The market is back: "ROM市场" in the navigation bar loads it again.
    SetMarketBaseUrlForTesting(s_site->Url(QString()));
    // The navigation bar's market button loads the market from the restored base.
    QTest::mouseClick(frame.TopView()->MarketButton(), Qt::LeftButton);
    ASSERT_TRUE(MainPageReady(market));
    EXPECT_EQ(frame.MiddleFrm()->CurrentPage(), pageMarket);

    // And "重新连接" on the offline page does too.
    SetMarketBaseUrlForTesting(QStringLiteral("http://127.0.0.1:%1").arg(down.Port()));
    frame.activateWindow();  // the file chooser had it
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame, Qt::Key_F5);
    ASSERT_TRUE(offlineShown());
    // Pressed while the market is still away, it says that it tried and failed.
    ASSERT_TRUE(ClickElement(browser, "#retry"));
    ASSERT_TRUE(
        pageSays("document.getElementById('retry-state').textContent.indexOf("
                 "'仍然无法连接') === 0"));
    SaveWhenDrawn(&frame, "market_offline_retry_failed");
    // With the market back, the same retry button loads the main page, and the downloaded row is
    // still complete.
    SetMarketBaseUrlForTesting(s_site->Url(QString()));
    ASSERT_TRUE(ClickElement(browser, "#retry"));
    ASSERT_TRUE(MainPageReady(market));
    ASSERT_TRUE(pageSays(Row(small) + ".status === 'complete'"));
    frame.close();
}

TEST_F(MarketPage, QuittingWhileADownloadRunsAsksFirst) {
    CMainFrame frame(nullptr, CMainFrame::Options{false, 0});
    ASSERT_TRUE(frame.Create());
    frame.show();
    CRomMarketView* market = frame.MiddleFrm()->RomMarketView();
    ASSERT_TRUE(MainPageReady(market));
    const QString big = kftest::PackageUrl(market->Browser(), "big.zip");
    ASSERT_TRUE(kftest::PressRowButton(market->Browser(), big));
    ASSERT_TRUE(WaitFor([&] { return market->Bridge().AnyDownloadRunning(); }));

    // Answers the question when it shows; the answer decides.
    QStringList asked;
    // Starts a 50 ms poll that waits for the modal box named quitWithDownloads. It records the
    // box's text, clicks the given button and deletes its own timer. The poll must start before
    // close(), which waits for the answer.
    auto answer = [&](QMessageBox::StandardButton button) {
        QTimer* poll = new QTimer(&frame);
        QObject::connect(poll, &QTimer::timeout, [&asked, poll, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->objectName() == "quitWithDownloads") {
                asked << box->text();
                box->button(button)->click();
                poll->deleteLater();
            }
        });
        poll->start(50);
    };
    answer(QMessageBox::No);
    // With No, the window stays open and the download keeps running.
    EXPECT_FALSE(frame.close());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("继续下载")));
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(market->Bridge().AnyDownloadRunning());

    // With Yes, the close goes through after a second question.
    answer(QMessageBox::Yes);
    EXPECT_TRUE(frame.close());
    EXPECT_EQ(asked.size(), 2);
}

TEST_F(MarketPage, TheRankingShowsANoteOfItsOwnWhenItsPageCannotLoad) {
    kftest::RefusedPort down;
    // The ranking page is built from the base, so it cannot load while the base is a refused port.
    SetMarketBaseUrlForTesting(QStringLiteral("http://127.0.0.1:%1").arg(down.Port()));
    CMyMobileView phonePage;
    phonePage.resize(980, 520);
    phonePage.show();
    ASSERT_NE(phonePage.Ranking(), nullptr);
    ASSERT_TRUE(kftest::PageSays(phonePage.Ranking(),
                                 "document.getElementById('note').textContent.indexOf("
                                 "'刷机包排行暂时无法显示') === 0"));
    SaveWhenDrawn(&phonePage, "phone_page_ranking_unavailable");
}

TEST_F(MarketPage, NavigationErrorsShowTheLocalPageAndAMissingOneDoesNotLoop) {
    struct Case {
        const char* name;
        QString base;
    };
    kftest::RefusedPort down;
    // One case is a refused connection; the other is a base under which the site has no pages.
    const Case cases[] = {
        {"server_down", QStringLiteral("http://127.0.0.1:%1").arg(down.Port())},
        {"status_404", s_site->nginx.Url("/nowhere")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMarketBaseUrlForTesting(c.base);
        view = std::make_unique<CRomMarketView>();
        view->show();
        const QString errorPage = QUrl::fromLocalFile(OfflineMarketPagePath()).toString();
        ASSERT_TRUE(WaitFor([&] { return Browser()->url().toString().startsWith(errorPage); }))
            << Browser()->url().toString().toStdString();
        ASSERT_TRUE(PageSays("document.querySelector('h1').textContent === '无法连接 ROM 市场'"));
        // The offline page offers a retry and, with no download yet, hides its local list.
        EXPECT_TRUE(Js("!document.getElementById('retry').hidden").toBool())
            << "it offers to try the market again";
        EXPECT_TRUE(Js("document.getElementById('local').hidden").toBool())
            << "no package downloaded yet";
        SaveWhenDrawn(view.get(), QStringLiteral("market_offline_") + c.name);
    }

    // Without the local page: one failed attempt each, never a loop.
    QTemporaryDir emptyProgram;
    // An empty program folder has no offline page to go to.
    SetProgramFolderForTesting(emptyProgram.path());
    SetMarketBaseUrlForTesting(cases[0].base);
    view = std::make_unique<CRomMarketView>();
    int errors = 0;
    // Connected before show, so the error from the first load is counted.
    QObject::connect(Browser(), &CHtmlCtrl::pageNavigateError, [&] { ++errors; });
    view->show();
    ASSERT_TRUE(WaitFor([&] { return errors >= 1; }));
    // Two more seconds with no new error show that the browser does not keep retrying.
    WaitFor([] { return false; }, 2000);
    EXPECT_EQ(errors, 1);
    SetProgramFolderForTesting({});
}

TEST(QtDialogs, SpeakTheWindowsLanguage) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The Qt translation files must be installed for the Chinese dialogs.
    ASSERT_TRUE(QFileInfo::exists(folder + "/qtbase_zh_CN.qm")) << "qt6-translations-l10n";
    // What the message boxes and file choosers then say: Chinese beside a Chinese window, Qt's
    // own English beside an English one.
    QTranslator chinese;
    // LocaleFor(true) is the Chinese locale, and its qtbase file translates Qt's own button texts.
    ASSERT_TRUE(chinese.load(LocaleFor(true), "qtbase", "_", folder));
    EXPECT_EQ(chinese.translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    QTranslator english;
    // An English file may not exist. If it loads, it gives no translation, so Qt's built-in
    // English texts stay.
    if (english.load(LocaleFor(false), "qtbase", "_", folder)) {
        EXPECT_EQ(english.translate("QPlatformTheme", "Cancel"), QString());
    }
}

}  // namespace
}  // namespace kf
