/*
 * Checks that the window, its pages and dialogs, the artwork and the offline page speak the
 * language the environment chose (English when KF_EXPECT_UI is "en", Chinese otherwise), and that
 * fixed-size texts fit their place. Collect walks the visible widgets under a root and gathers
 * tooltips, label texts, hover-button captions and button texts, plus every label or caption that
 * overflows. CheckTexts turns those lists into expectations and saves a screenshot. The
 * WindowLanguage fixture builds a fresh main frame for each test, and Deliver pushes a message to
 * the panes and flushes posted events so that a page can be checked right after. The artwork tests
 * read the SVG sources: the Chinese words must be known, and each translated word must fit its
 * picture.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>

#include "controls/artworkwords.h"
#include "controls/bitmapresource.h"
#include "controls/hoverbutton.h"
#include "controls/previewrect.h"
#include "devicelink/bootloaderphone.h"
#include "devicelink/util.h"
#include "mainwindow/aboutdlg.h"
#include "mainwindow/bottomstatusview.h"
#include "mainwindow/mainfrm.h"
#include "mainwindow/middlefrm.h"
#include "mainwindow/topview.h"
#include "market/htmlctrl.h"
#include "market/marketurls.h"
#include "pages/bootloaderview.h"
#include "pages/mymobileinfodlg.h"
#include "pages/mymobileview.h"
#include "pages/nonemobileview.h"
#include "pages/pageview.h"
#include "platform/appmessage.h"
#include "platform/uilanguage.h"
#include "platform/windowregistry.h"
#include "support/standin.h"
#include "support/testservers.h"
#include "uitest.h"

using namespace kf;

namespace {

// True only when KF_EXPECT_UI is exactly "en"; an unset variable or any other value means the
// Chinese window is expected.
bool English() {
    return qgetenv("KF_EXPECT_UI") == "en";
}

bool HasChinese(const QString& text) {
    // Static, so the pattern is compiled once. A single Han character anywhere makes the text
    // count as Chinese, so a mixed text such as "已连接： Heron Falcon X1" counts.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// Texts of windows whose translation comes later.
bool Pending(const QWidget* widget) {
    // The loop starts at the widget itself and climbs every parent, so a widget is pending when it
    // or any ancestor is one of the two classes. inherits() needs the namespaced class name.
    for (const QObject* o = widget; o; o = o->parent()) {
        if (o->inherits("kf::CJobDlg") || o->inherits("kf::CBrushRomView")) {
            return true;
        }
    }
    return false;
}

// where only labels failure messages: the class and object name, or a fixed label such as the
// window title. text is what the user sees.
struct Shown {
    QString where;
    QString text;
};

// Every text that the shown widgets put before the user, and every one that does not fit
// its fixed place.
void Collect(QWidget* root, std::vector<Shown>& texts, std::vector<Shown>& cut) {
    // Empty texts are dropped, so a widget without a tooltip adds nothing to the Chinese count.
    const auto add = [&texts](const QWidget* w, const QString& text) {
        if (!text.isEmpty()) {
            texts.push_back(
                {w->metaObject()->className() + QStringLiteral(" ") + w->objectName(), text});
        }
    };
    // findChildren is recursive and reaches nested pages, but it leaves out the root itself.
    // CheckTexts adds the root's title separately.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // isVisibleTo(root) skips pages hidden inside a stack even while the root is shown, so
        // only the current page is judged.
        if (!w->isVisibleTo(root) || Pending(w)) {
            continue;
        }
        add(w, w->toolTip());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            add(w, label->text());
            // heightForWidth takes the label's whole width and gives its whole height, margins
            // included (a message box's labels have some).
            const bool fits = label->wordWrap()
                                  ? label->heightForWidth(label->width()) <= label->height()
                                  : label->fontMetrics().horizontalAdvance(label->text()) <=
                                        label->contentsRect().width();
            // An empty label is never reported as cut. Without word wrap, text 120 px wide in a
            // 100 px contents rect is cut.
            if (!label->text().isEmpty() && !fits) {
                cut.push_back({label->objectName(), label->text()});
            }
        } else if (auto* hover = qobject_cast<CHoverButton*>(w)) {
            // A caption drawn over the button's picture.
            add(w, hover->Caption());
            // The button itself decides whether its caption fits, since the caption is drawn over
            // its picture rather than laid out.
            if (!hover->Caption().isEmpty() && !hover->CaptionFits()) {
                cut.push_back({hover->objectName(), hover->Caption()});
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Only plain buttons reach this branch, because the branches are exclusive; their text
            // is collected but never measured for room.
            add(w, button->text());
        }
    }
}

// Each test gets its own frame. The unique_ptr destroys it when the fixture ends, so pages and
// dialogs do not leak from one test into the next.
class WindowLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(nullptr, CMainFrame::Options{false});
        ASSERT_TRUE(frame->Create());
        frame->show();
        // Kept so tests can switch pages and reach page views without going through the frame each
        // time.
        middle = frame->MiddleFrm();
    }

    void Deliver(unsigned message, quintptr wParam = 0) {
        // The same message goes to the middle frame, the status strip and the phone details slot,
        // because each reacts to phone state on its own. The globals are loaded again at each
        // call.
        PostAppMessage(g_pMiddleFrm.load(), message, wParam);
        PostAppMessage(g_pBottomStatusView.load(), message, wParam);
        g_windowRegistry.Post(slotPhoneDetails, message, wParam);
        // Posting only queues the messages. Flushing here lets the panes react before the caller
        // checks texts.
        QCoreApplication::sendPostedEvents();
    }

    // The page's texts, checked for the language and for room; a screen of it is kept.
    void CheckPage(const QString& name) { CheckTexts(frame.get(), name); }

    // Static and taking any root, so it also serves message boxes and dialogs that are not
    // children of the frame.
    static void CheckTexts(QWidget* root, const QString& name) {
        std::vector<Shown> texts;
        std::vector<Shown> cut;
        Collect(root, texts, cut);
        // Added after Collect because findChildren never returns the root itself.
        texts.push_back({QStringLiteral("window title"), root->windowTitle()});
        int chinese = 0;
        for (const Shown& s : texts) {
            chinese += HasChinese(s.text);
            // In English, every single text must be free of Han. In Chinese, single texts may stay
            // Latin (model names, versions), so only the total below is judged.
            if (English()) {
                EXPECT_FALSE(HasChinese(s.text))
                    << name.toStdString() << ": " << s.where.toStdString() << " says "
                    << s.text.toStdString();
            }
        }
        // A Chinese run needs at least one Chinese text, and an English run needs none. A Chinese
        // page whose texts were all Latin would fail here.
        EXPECT_EQ(chinese > 0, !English()) << name.toStdString();
        // Cut texts fail in both languages.
        for (const Shown& s : cut) {
            ADD_FAILURE() << name.toStdString() << ": " << s.where.toStdString() << " cuts "
                          << s.text.toStdString();
        }
        // Screens are named by language and page, e.g. "english-no-phone" or "chinese-bootloader".
        kftest::SaveScreenshot(
            root, QStringLiteral("%1-%2").arg(
                      English() ? QStringLiteral("english") : QStringLiteral("chinese"), name));
    }

    std::unique_ptr<CMainFrame> frame;
    CMiddleFrm* middle = nullptr;
};

TEST_F(WindowLanguage, TheEnvironmentDecidesOnceForWindowAndQtDialogs) {
    // The core's own answer, the default locale and Qt's platform-theme strings must all agree
    // with the one environment value.
    EXPECT_EQ(UiSpeaksChinese(), !English());
    EXPECT_EQ(QLocale().name(), English() ? QStringLiteral("en_US") : QStringLiteral("zh_CN"));
    // Qt's own buttons in message boxes and file choosers.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
              English() ? QStringLiteral("Cancel") : QStringLiteral("取消"));
    // Status strip and navigation, the first things shown.
    EXPECT_EQ(frame->BottomStatusView()->ConnectionText(),
              English() ? QStringLiteral("No phone connected") : QStringLiteral("未连接设备"));
    // The navigation button is looked up by its object name; only its tooltip is compared.
    EXPECT_EQ(frame->TopView()->findChild<QWidget*>(QStringLiteral("1006"))->toolTip(),
              English() ? QStringLiteral("ROM market") : QStringLiteral("ROM市场"));
}

TEST_F(WindowLanguage, EveryPageSpeaksItAndKeepsItsTextsWhole) {
    // No phone, then a phone that asks for authorisation: the hint is the longest text.
    middle->ShowPage(pageNoPhone);
    CheckPage(QStringLiteral("no-phone"));
    // The readiness reason travels as wParam, and this one makes the page show the authorisation
    // hint.
    Deliver(WM_PHONE_ABSENT, readinessNoPermissions);
    CheckPage(QStringLiteral("no-permissions"));

    PhoneInfo info;
    info.nState = phoneConnected;
    info.strManufacturer = QStringLiteral("Kestrel");
    info.strModel = QStringLiteral("K1");
    info.strCarrier = QStringLiteral("Europe");
    info.strBootloader = QStringLiteral("K1-BL-0.9");
    info.strBaseband = QStringLiteral("M8994F-2.6");
    info.strAndroidVersion = QStringLiteral("13");
    info.strSecurityPatch = QStringLiteral("2023-06-05");
    info.strBuildId = QStringLiteral("TQ3A.230605.010");
    info.strKernelVersion = QStringLiteral("5.10.157");
    info.strRooted = QStringLiteral("否");  // as the probe words it
    // Sizes are byte counts as strings: 52428800 is 50 MiB total and 31457280 is 30 MiB free.
    info.strDataTotal = QStringLiteral("52428800");
    info.strDataFree = QStringLiteral("31457280");
    // Published before the connected message, so the panes find the info when they react to it.
    frame->GetPhoneInfo().PublishProbe(info);
    Deliver(WM_PHONE_CONNECTED);
    middle->ShowPage(pagePhone);
    CheckPage(QStringLiteral("phone"));
    const QString sdcard = middle->MyMobileView()
                               ->InfoDlg()
                               ->findChild<QLabel*>(QString::number(CMyMobileInfoDlg::idSdcardText))
                               ->text();
    // No SD card field is set in the probe, so the info dialog must say there is none, in the
    // window's language.
    EXPECT_EQ(sdcard, English() ? QStringLiteral("No SD card") : QStringLiteral("无SD卡"));

    // The pages whose own texts come later still show their pictures in the language.
    middle->MyMobileView()->Button(CMyMobileView::idBackup)->click();
    // The backup button's page is checked without a phone job being run.
    CheckPage(QStringLiteral("phone-backup"));
    middle->ShowPage(pageFlash);
    CheckPage(QStringLiteral("flash"));
}

// The bootloader page of a locked and of an unlocked phone, with the core's refusals in the
// window's language; the phone page's reboot button says what it needs without a phone.
TEST_F(WindowLanguage, BootloaderPageAndItsRefusals) {
    middle->ShowPage(pagePhone);
    // There is no phone yet, so the reboot button answers with a note instead of acting.
    middle->MyMobileView()->Button(CMyMobileView::idRebootBootloader)->click();
    auto* note = middle->MyMobileView()->findChild<QMessageBox*>(QStringLiteral("rebootNote"));
    ASSERT_NE(note, nullptr);
    // Waiting until the box is exposed gives its labels their final geometry, which the fit checks
    // in CheckTexts depend on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(note));
    EXPECT_EQ(note->text(),
              English() ? QStringLiteral("Connect a phone first") : QStringLiteral("请先连接手机"));
    CheckTexts(note, QStringLiteral("reboot-without-phone"));
    // Closed before the bootloader phone is published, so the note is not collected with the later
    // pages.
    note->close();

    BootloaderInfo phone;
    phone.serial = QStringLiteral("tcp:127.0.0.1:5554");
    phone.serialno = QStringLiteral("KF0001");
    phone.product = QStringLiteral("swift");
    phone.unlocked = false;
    phone.currentSlot = QStringLiteral("a");
    phone.slotCount = 2;
    phone.bootloaderVersion = QStringLiteral("swift-1.4-10243189");
    PublishBootloaderPhone(phone);
    // The guard clears the published phone on every exit, including a failed ASSERT, so later
    // tests do not start with a bootloader phone.
    const auto forget = qScopeGuard([] { PublishBootloaderPhone(std::nullopt); });
    // The bootloader readiness makes the middle frame switch to the bootloader page, which the
    // next line requires.
    Deliver(WM_PHONE_ABSENT, readinessBootloader);
    ASSERT_EQ(middle->CurrentPage(), pageBootloader);
    CBootloaderView* page = middle->BootloaderView();
    CheckPage(QStringLiteral("bootloader-locked"));

    QTemporaryDir scratch;
    const QString zip = scratch.filePath(QStringLiteral("rom.zip"));
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The four bytes are the ZIP local-file signature and the rest is filler, so the file looks
    // like an archive rather than a boot image.
    file.write(QByteArray("PK\x03\x04", 4) + QByteArray(6000, 'z'));
    file.close();
    // Replacing the chooser avoids a file dialog. The lambda refers to zip, which lives until the
    // test ends, as does scratch.
    page->chooseImage = [&] { return zip; };
    page->Button(CBootloaderView::idBootImage)->click();
    // The file is not an image either, yet the locked bootloader is the refusal given.
    EXPECT_TRUE(page->StatusText().startsWith(
        English() ? QStringLiteral("Cannot continue: the bootloader is locked")
                  : QStringLiteral("不能继续：手机的Bootloader已锁定")))
        << page->StatusText().toStdString();
    CheckPage(QStringLiteral("bootloader-locked-refused"));

    phone.unlocked = true;
    PublishBootloaderPhone(phone);
    // The outcome is cleared before the new state arrives, so the earlier refusal does not stay on
    // the page.
    page->ClearOutcome();
    Deliver(WM_PHONE_ABSENT, readinessBootloader);
    CheckPage(QStringLiteral("bootloader"));
    // Now that the bootloader is unlocked, the same file is refused for the image itself.
    page->Button(CBootloaderView::idBootImage)->click();
    EXPECT_TRUE(page->StatusText().startsWith(
        English() ? QStringLiteral("Cannot continue: the image cannot be used")
                  : QStringLiteral("不能继续：镜像不能使用")))
        << page->StatusText().toStdString();
    CheckPage(QStringLiteral("bootloader-not-an-image"));
}

// A phone found by the real device search: the status strip's texts come from the core in the
// window's language, and the ranking that cannot be reached says so in it too.
TEST(WindowLanguageEndToEnd, ConnectedPhoneWithItsLiveScreen) {
    kftest::StandIn standIn;
    kftest::PhoneOptions options;
    options.props[QStringLiteral("ro.product.manufacturer")] = QStringLiteral("Heron");
    options.props[QStringLiteral("ro.product.model")] = QStringLiteral("Falcon X1");
    standIn.AddPhone(QStringLiteral("KF0001"), options);
    // Nothing listens on this port, so the ranking page cannot load and shows its offline note.
    kftest::RefusedPort nowhere;
    SetMarketBaseUrlForTesting(QStringLiteral("http://127.0.0.1:%1").arg(nowhere.Port()));
    // The destructor resets the market URL on any exit from the test, including a failed ASSERT.
    struct Restore {
        ~Restore() { SetMarketBaseUrlForTesting({}); }
    } restoreMarket;

    CMainFrame frame(nullptr, CMainFrame::Options{true, 200});
    ASSERT_TRUE(frame.Create());
    frame.show();
    ASSERT_TRUE(kftest::WaitFor([&] { return frame.BottomStatusView()->IsLampOn(); }, 30000));
    EXPECT_EQ(frame.BottomStatusView()->ConnectionText(),
              English() ? QStringLiteral("Connected: Heron Falcon X1")
                        : QStringLiteral("已连接： Heron Falcon X1"));
    frame.MiddleFrm()->ShowPage(pagePhone);
    CMyMobileView* view = frame.MiddleFrm()->MyMobileView();
    ASSERT_TRUE(
        kftest::WaitFor([&] { return !view->InfoDlg()->Preview()->ShownSize().isEmpty(); }, 30000));
    ASSERT_NE(view->Ranking(), nullptr);
    QString note;
    ASSERT_TRUE(kftest::WaitFor(
        [&] {
            // runJavaScript is asynchronous, so each poll starts a query and the callback fills
            // note later. "(x || {}).textContent" yields undefined while the note element is
            // absent, so polling goes on until it exists.
            view->Ranking()->page()->runJavaScript(
                QStringLiteral("document.documentElement.lang + '|' + "
                               "(document.getElementById('note') || {}).textContent"),
                [&note](const QVariant& v) { note = v.toString(); });
            return note.contains(QLatin1Char('|')) && !note.endsWith(QLatin1String("undefined"));
        },
        30000));
    EXPECT_EQ(note, English() ? QStringLiteral("en|The ROM ranking cannot be shown now\nCheck the "
                                               "network connection, or look later in the "
                                               "\"Market\".")
                              : QStringLiteral("zh|刷机包排行暂时无法显示\n请检查网络连接，或稍后在"
                                               "“ROM市场”中查看。"));
    // The browser paints a moment after the page is complete; only the picture waits for it.
    QDeadlineTimer painted(800);
    // WaitFor keeps events flowing while the 800 ms run out; there is no condition to fail here.
    kftest::WaitFor([&] { return painted.hasExpired(); });
    std::vector<Shown> texts;
    std::vector<Shown> cut;
    // Unlike CheckTexts, this does not require a Chinese text to be present in a Chinese run; only
    // English forbids Han.
    Collect(&frame, texts, cut);
    for (const Shown& s : texts) {
        if (English()) {
            EXPECT_FALSE(HasChinese(s.text))
                << s.where.toStdString() << " says " << s.text.toStdString();
        }
    }
    EXPECT_TRUE(cut.empty());
    kftest::SaveScreenshot(&frame, English() ? QStringLiteral("english-phone-live")
                                             : QStringLiteral("chinese-phone-live"));
}

TEST_F(WindowLanguage, AboutBox) {
    // Parented to the frame, but checked as its own root because it is a separate window.
    CAboutDlg about(frame.get());
    about.show();
    CheckTexts(&about, QStringLiteral("about"));
    EXPECT_EQ(about.windowTitle(), English() ? QStringLiteral("About KestrelFlasher")
                                             : QStringLiteral("关于 KestrelFlasher"));
}

TEST(Artwork, EveryWordIsKnownAndDrawnInTheWindowsLanguage) {
    const QStringList known = ArtworkWords();
    // Loading any bitmap first is needed before ArtworkSource can read the SVGs.
    LoadBitmapResource(130);  // registers the artwork
    // Captures the whole text between ">" and "<" when it holds at least one Han character, so a
    // mixed Latin and Chinese word is matched as one.
    static const QRegularExpression words(QStringLiteral(R"(>([^<>]*\p{Han}[^<>]*)<)"));
    const QStringList files = QDir(QStringLiteral(":/bitmaps")).entryList({"*.svg"});
    ASSERT_FALSE(files.isEmpty());
    int withWords = 0;
    for (const QString& file : files) {
        // The number before the first dot of the file name is the artwork id, e.g. "12.svg" gives
        // 12.
        const QString svg = ArtworkSource(file.section(QLatin1Char('.'), 0, 0).toInt());
        for (auto it = words.globalMatch(svg); it.hasNext();) {
            const QString word = it.next().captured(1);
            EXPECT_TRUE(known.contains(word)) << file.toStdString() << ": " << word.toStdString();
        }
        // Only pictures with Chinese count. After translation they must lose all Han in English
        // and keep some in Chinese.
        if (HasChinese(svg)) {
            ++withWords;
            EXPECT_EQ(HasChinese(TranslateArtworkTexts(svg)), !English()) << file.toStdString();
        }
    }
    // More than ten pictures with words, so an empty or broken resource cannot pass by having
    // nothing to check.
    EXPECT_GT(withWords, 10);
}

// A word of the artwork as it is drawn: where, how large, which way it grows.
struct DrawnWord {
    qreal x;
    qreal y;
    QFont font;
    // The SVG text-anchor value: "start", "middle" or "end".
    QString anchor;
    QString text;
};

TEST(Artwork, EveryWordFitsItsPicture) {
    LoadBitmapResource(130);  // registers the artwork
    // The picture's width, taken from the svg element's width attribute.
    static const QRegularExpression size(QStringLiteral(R"re(<svg [^>]*width="([\d.]+)")re"));
    // The attributes must appear in this order (x, y, font-size, font-weight, text-anchor), so a
    // text node written in another order is not measured.
    static const QRegularExpression node(QStringLiteral(
        R"re(<text x="([\d.]+)" y="([\d.]+)"[^>]*font-size="([\d.]+)" font-weight="(\w+)"[^>]*)re"
        R"re(text-anchor="(\w+)"[^>]*>([^<]*)<)re"));
    for (const QString& file : QDir(QStringLiteral(":/bitmaps")).entryList({"*.svg"})) {
        const QString svg =
            TranslateArtworkTexts(ArtworkSource(file.section(QLatin1Char('.'), 0, 0).toInt()));
        const qreal width = size.match(svg).captured(1).toDouble();
        std::vector<DrawnWord> words;
        for (auto it = node.globalMatch(svg); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Every word is measured in the same CJK font whatever the SVG names, with its size
            // and weight taken from the node.
            QFont font(QStringLiteral("Noto Sans CJK SC"));
            font.setPixelSize(m.captured(3).toInt());
            font.setBold(m.captured(4) == QLatin1String("bold"));
            words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), font,
                             m.captured(5), m.captured(6)});
        }
        for (const DrawnWord& w : words) {
            // A word that grows to the right ends before the picture does, or before the next
            // word on its line (a step's number) with a little room.
            qreal end = width;
            for (const DrawnWord& other : words) {
                // Words within 2 px of the same baseline and to the right count as the next word
                // on the line.
                if (std::abs(other.y - w.y) <= 2 && other.x > w.x) {
                    // Keeps 10 px before the next word: a step number at x=200 ends the room at
                    // 190.
                    end = std::min(end, other.x - 10);
                }
            }
            // A middle anchor grows both ways, so its room is twice the distance to the nearer
            // edge: x=100 in a 360 px picture gives 200. An end anchor grows left to 0, so its
            // room is x.
            const qreal room = w.anchor == QLatin1String("middle") ? 2 * std::min(w.x, width - w.x)
                               : w.anchor == QLatin1String("end")  ? w.x
                                                                   : end - w.x;
            // Measured in floating point, so a word fits only if its exact advance is within the
            // room.
            EXPECT_LE(QFontMetricsF(w.font).horizontalAdvance(w.text), room)
                << file.toStdString() << ": " << w.text.toStdString();
        }
    }
}

TEST(OfflinePage, SpeaksTheLanguageTheEngineIsGiven) {
    QWebEngineView view;
    bool loaded = false;
    // loaded stays false on a failed load, so the wait below fails rather than passing.
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    view.load(
        QUrl::fromLocalFile(QStringLiteral(KF_TEST_SOURCE_DIR "/resources/download/404.html")));
    view.resize(720, 520);
    view.show();
    ASSERT_TRUE(kftest::WaitFor([&] { return loaded; }, 30000));
    QString heading;
    // Calls the page's localPackage with a sample package first, then reads the title, heading,
    // retry button and flash button in one string joined by "|".
    view.page()->runJavaScript(
        QStringLiteral("localPackage('http://h/a.zip', 'A', '1024', '1.0');"
                       "document.title + '|' + document.querySelector('h1').textContent + '|' + "
                       "document.getElementById('retry').textContent + '|' + "
                       "document.querySelector('#local .flash').textContent"),
        [&](const QVariant& v) { heading = v.toString(); });
    // The result comes through the asynchronous callback, so the test polls until it is filled.
    ASSERT_TRUE(kftest::WaitFor([&] { return !heading.isEmpty(); }, 10000));
    EXPECT_EQ(heading, English()
                           ? QStringLiteral("Cannot reach the ROM market|Cannot reach the ROM "
                                            "market|Reconnect|Flash")
                           : QStringLiteral("无法连接 ROM 市场|无法连接 ROM 市场|重新连接|刷机"));
    // The grab waits 800 ms so that it shows what the engine painted, not a blank view.
    QDeadlineTimer painted(800);
    kftest::WaitFor([&] { return painted.hasExpired(); });
    view.grab().save(QStringLiteral(KF_TEST_SCREENSHOT_DIR "/%1-offline-page.png")
                         .arg(English() ? QStringLiteral("english") : QStringLiteral("chinese")));
}

}  // namespace
