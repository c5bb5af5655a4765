/*
 * Tests CHtmlCtrl, the web-engine control that shows the market pages. It takes a placeholder's
 * place, shares one persistent profile and catches "app:" navigations, passing them to
 * OnAppCommand only from the market origin's main frame. Script dialogs and context menus go to
 * the handlers instead of the screen. The control reports completed documents and top-level load
 * errors, and its CHtmlScript calls page functions. One nginx server for the whole suite serves
 * the test pages, while each test builds a fresh window, control and Recorder. kHostPage's
 * record() logs every call in the page's received array, which the tests read back with Js().
 */
#include "market/htmlctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineProfile>
#include <memory>

#include "market/dochostsite.h"
#include "market/html_host_handlers.h"
#include "market/marketurls.h"
#include "market/scriptcall.h"
#include "support/testservers.h"
#include "ui/uitest.h"

namespace kf {
namespace {

using kftest::WaitFor;

// The page's own record of what reached it, read back through the page.
const char kHostPage[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>宿主测试页</title>
<style>
body { margin: 0; padding: 16px 24px; background: #ecf3fb; color: #1b3550;
       font: 14px "微软雅黑", sans-serif; }
h1 { color: #006cb7; font-size: 20px; margin: 0 0 12px; }
a, button { color: #006cb7; }
#log { margin-top: 12px; padding: 8px; background: #fff; border: 1px solid #b9d3ec;
       white-space: pre-wrap; word-break: break-all; min-height: 120px; }
.tall { height: 2000px; }
</style>
<script>
var received = [];
var afterBoxes = null;
function record() {
  var args = Array.prototype.slice.call(arguments);
  received.push(args);
  document.getElementById('log').textContent = JSON.stringify(received, null, 1);
  return 'n=' + args.length;
}
function boxes() {
  alert('hello');
  var c = confirm('sure?');
  var p = prompt('name?', 'x');
  afterBoxes = [c, p];
}
</script></head>
<body>
<h1>浏览器宿主测试页</h1>
<a id="cmd" href="APP:1002@abc">刷机 (APP:1002@abc)</a>
<button id="boxes" onclick="boxes()">对话框</button>
<div id="log">(空)</div>
<div class="tall"></div>
</body></html>
)html";

// A page with no script, so every function call on it fails.
const char kNoFunctionPage[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>无函数</title></head>
<body style="background:#ecf3fb">没有脚本函数</body></html>
)html";

// Counts and records each callback. The context menu and message overrides still call the base
// class, so its quiet defaults stay in force.
class Recorder : public CHtml_Host_Handlers {
public:
    HRESULT OnShowContextMenu(int id, const QPoint& at) override {
        ++contextMenus;
        return CHtml_Host_Handlers::OnShowContextMenu(id, at);
    }
    HRESULT OnShowMessage(const QString& text, const QString& caption,
                          std::uint32_t type) override {
        messages << text;
        return CHtml_Host_Handlers::OnShowMessage(text, caption, type);
    }
    void OnAppCommand(int number, const QString& text) override {
        commands.emplace_back(number, text);
    }
    void OnPageComplete(const QString& url) override { completes << url; }
    void OnPageNavigateError(const QString& url, const QString& frame, int status,
                             bool* cancel) override {
        // An empty frame name marks the main frame, and the handler must always receive a cancel
        // pointer.
        EXPECT_TRUE(frame.isEmpty());
        EXPECT_NE(cancel, nullptr);
        errors.emplace_back(url, status);
    }

    int contextMenus = 0;
    QStringList messages;
    std::vector<std::pair<int, QString>> commands;
    QStringList completes;
    std::vector<std::pair<QString, int>> errors;
};

class HtmlCtrlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new kftest::NginxServer();
        // host.html and other.html have the same content under different URLs, so their
        // completions can be told apart by URL.
        s_server->Put("host.html", kHostPage);
        s_server->Put("other.html", kHostPage);
        s_server->Put("nofunc.html", kNoFunctionPage);
        // The pages here are the market's: only its origin may send commands.
        SetMarketBaseUrlForTesting(s_server->Url(""));
    }
    static void TearDownTestSuite() {
        // Resets the market URL so later suites do not treat the test server as the market.
        SetMarketBaseUrlForTesting({});
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_server->Started()) << s_server->StartError().toStdString();
        m_window = std::make_unique<QWidget>();
        m_window->resize(980, 520);
        // The placeholder's geometry, (3, 0, 977, 520), is what the control is expected to take
        // over; 1029 is the control id.
        auto* placeholder = new QWidget(m_window.get());
        placeholder->setGeometry(3, 0, 977, 520);
        m_ctrl = new CHtmlCtrl();
        QPointer<QWidget> gone(placeholder);
        ASSERT_TRUE(m_ctrl->CreateOverPlaceholder(1029, placeholder, m_window.get(), &m_handlers));
        // The control deletes the placeholder it replaces.
        EXPECT_TRUE(gone.isNull());
        m_window->show();
    }
    void TearDown() override {
        m_window.reset();  // the control with it
    }

    // Loads a page of the server and waits until it has completed.
    void Load(const QString& path) {
        // Remembering the count makes Load wait for a new completion, not an earlier one.
        const qsizetype before = m_handlers.completes.size();
        m_ctrl->Navigate(s_server->Url("/" + path));
        ASSERT_TRUE(WaitFor([&] { return m_handlers.completes.size() > before; }));
    }
    QVariant Js(const QString& script) {
        QVariant result;
        bool done = false;
        // runJavaScript answers asynchronously, so Js waits until the callback has stored the
        // result.
        m_ctrl->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        return result;
    }
    static int VisibleBoxes() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // QMessageBox derives from QDialog, so this counts script boxes and the script error
            // box alike.
            n += w->isVisible() && qobject_cast<QDialog*>(w) ? 1 : 0;
        }
        return n;
    }

    static kftest::NginxServer* s_server;
    Recorder m_handlers;
    std::unique_ptr<QWidget> m_window;
    CHtmlCtrl* m_ctrl = nullptr;
};

kftest::NginxServer* HtmlCtrlTest::s_server = nullptr;

TEST_F(HtmlCtrlTest, TakesThePlaceholdersPlaceWithItsOwnProfileAndNoScrollBars) {
    EXPECT_EQ(m_ctrl->parentWidget(), m_window.get());
    EXPECT_EQ(m_ctrl->geometry(), QRect(3, 0, 977, 520));
    EXPECT_EQ(m_ctrl->GetDlgCtrlID(), 1029);
    QWebEngineProfile* profile = m_ctrl->page()->profile();
    // Not off the record, so cookies and storage are kept on disk.
    EXPECT_FALSE(profile->isOffTheRecord());
    // The storage name matches the handlers' default option key path, with '-' in place of the
    // backslash.
    EXPECT_EQ(profile->storageName(), "Software-CHtmlDialog");
    EXPECT_TRUE(profile->persistentStoragePath().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)))
        << profile->persistentStoragePath().toStdString();
    // A second control (the phone page's) shares the profile.
    CHtmlCtrl second;
    // A control may be created with no handlers at all.
    ASSERT_TRUE(second.Create(QRect(0, 0, 100, 100), m_window.get(), 1, nullptr));
    EXPECT_EQ(second.page()->profile(), profile);

    Load("host.html");
    EXPECT_EQ(m_ctrl->DocumentTitle(), QString::fromUtf8("宿主测试页"));
    // The page is taller than the control; a shown scroll bar would take width from it.
    EXPECT_GT(Js("document.documentElement.scrollHeight").toInt(), 520);
    // innerWidth includes a vertical scroll bar and clientWidth does not, so a difference of 0
    // means no bar is shown even though the page is taller than 520 px.
    EXPECT_EQ(Js("window.innerWidth - document.documentElement.clientWidth").toInt(), 0);
}

TEST_F(HtmlCtrlTest, AppCommandsAreCaughtParsedDecodedAndCancelled) {
    Load("host.html");
    const QString page = m_ctrl->url().toString();
    // A real click on the link first: the prefix test ignores case.
    const QPoint at =
        QPoint(Js("document.getElementById('cmd').getBoundingClientRect().left + 5").toInt(),
               Js("document.getElementById('cmd').getBoundingClientRect().top + 5").toInt());
    // The focus proxy is the widget that receives the view's input events.
    QWidget* surface = m_ctrl->focusProxy();
    ASSERT_NE(surface, nullptr);
    // The link's href uses "APP:" in capitals, so this click checks that the prefix test ignores
    // case.
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(WaitFor([&] { return m_handlers.commands.size() == 1; }));

    const QString fields[] = {"http://127.0.0.1:8/rom/a%20b.zip",
                              QString::fromUtf8("中文 标题 \"引号\""), "desc with blanks & 100%",
                              "1.0", "2024-01-02 03:04:05"};
    Js("location.href = 'app:1001'");
    // Waiting for each command before sending the next keeps their order known.
    ASSERT_TRUE(WaitFor([&] { return m_handlers.commands.size() == 2; }));
    Js("location.href = 'app:abc@x'");
    ASSERT_TRUE(WaitFor([&] { return m_handlers.commands.size() == 3; }));
    Js("location.href = 'app:1001@a@b@c'");
    ASSERT_TRUE(WaitFor([&] { return m_handlers.commands.size() == 4; }));
    // How the market page sends a descriptor: each field through encodeURIComponent.
    QStringList literals;
    for (const QString& f : fields) {
        // JsonQuote turns each field into a JavaScript string literal.
        literals << JsonQuote(f);
    }
    Js("var f = [" + literals.join(',') +
       "]; location.href = 'app:1001@' + f.map(encodeURIComponent).join('@')");
    ASSERT_TRUE(WaitFor([&] { return m_handlers.commands.size() == 5; }));

    const std::vector<std::pair<int, QString>> expected = {
        {1002, "abc"},
        {1001, " "},
        {0, "x"},
        {1001, "a@b@c"},
        {1001, QStringList(std::begin(fields), std::end(fields)).join('@')},
    };
    EXPECT_EQ(m_handlers.commands, expected);
    // Cancelled: the page stays, and the aborted loads are no navigation errors.
    QTest::qWait(300);
    EXPECT_EQ(m_ctrl->url().toString(), page);
    EXPECT_EQ(m_handlers.completes.size(), 1);
    EXPECT_TRUE(m_handlers.errors.empty());
}

TEST_F(HtmlCtrlTest, CommandsComeOnlyFromTheMainFrameOfTheMarketsOrigin) {
    // Another origin: the same address on a second server (another port).
    kftest::NginxServer other;
    ASSERT_TRUE(other.Started());
    // The link fills the whole frame, so a click 40 px inside the frame lands on it.
    other.Put("ad.html",
              "<!DOCTYPE html><html><body style='margin:0'><a href='app:1001@http://x/ad.zip' "
              "style='display:block;width:100vw;height:100vh'>ad</a></body></html>");
    other.Put("page.html", kHostPage);
    s_server->Put("frames.html",
                  "<!DOCTYPE html><html><body>"
                  "<iframe id='own' src='host.html' onload='window.ownLoaded=true'></iframe>"
                  "<iframe id='ad' src='" +
                      other.Url("/ad.html").toUtf8() +
                      "' onload='window.adLoaded=true'></iframe></body></html>");
    Load("frames.html");
    // The onload flags show that both frames have loaded before anything is clicked.
    ASSERT_TRUE(WaitFor([&] { return Js("!!window.ownLoaded && !!window.adLoaded").toBool(); }));
    // A frame of the market's own origin, and a frame of another site clicked by the user.
    Js("document.getElementById('own').contentWindow.location.href = 'app:1002@own-frame'");
    const int adX = Js("document.getElementById('ad').getBoundingClientRect().left + 40").toInt();
    const int adY = Js("document.getElementById('ad').getBoundingClientRect().top + 40").toInt();
    QTest::mouseClick(m_ctrl->focusProxy(), Qt::LeftButton, Qt::NoModifier, QPoint(adX, adY));
    // A main frame of another origin.
    m_ctrl->Navigate(other.Url("/page.html"));
    // At least two completions: the frames page and this one.
    ASSERT_TRUE(WaitFor([&] { return m_handlers.completes.size() >= 2; }));
    Js("location.href = 'app:1002@other-origin'");
    // The market's own main frame still commands; everything before it was refused.
    Load("host.html");
    Js("location.href = 'app:1002@market'");
    ASSERT_TRUE(WaitFor([&] { return !m_handlers.commands.empty(); }));
    // Gives any refused command up to 1 s to arrive late; the result is ignored.
    WaitFor([&] { return m_handlers.commands.size() > 1; }, 1000);
    const std::vector<std::pair<int, QString>> expected = {{1002, "market"}};
    EXPECT_EQ(m_handlers.commands, expected);
}

TEST_F(HtmlCtrlTest, ScriptBoxesAndContextMenuShowNothing) {
    Load("host.html");
    Js("document.getElementById('boxes').click()");
    ASSERT_TRUE(WaitFor([&] { return Js("afterBoxes !== null").toBool(); }));
    // Without showing anything, confirm answers false and prompt answers null.
    EXPECT_EQ(Js("afterBoxes").toList(), (QVariantList{false, QVariant()}));
    // The texts of alert, confirm and prompt reach OnShowMessage in that order.
    EXPECT_EQ(m_handlers.messages, (QStringList{"hello", "sure?", "name?"}));
    EXPECT_EQ(VisibleBoxes(), 0);

    QWidget* surface = m_ctrl->focusProxy();
    ASSERT_NE(surface, nullptr);
    // A right click inside the control must reach OnShowContextMenu once and leave no popup or
    // visible menu.
    QTest::mouseClick(surface, Qt::RightButton, Qt::NoModifier, QPoint(400, 300));
    ASSERT_TRUE(WaitFor([&] { return m_handlers.contextMenus == 1; }));
    QTest::qWait(200);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    for (QMenu* menu : m_ctrl->findChildren<QMenu*>()) {
        EXPECT_FALSE(menu->isVisible());
    }
}

TEST_F(HtmlCtrlTest, EveryDocumentCompletesAndReceivesTheScriptCalls) {
    Load("host.html");
    ASSERT_TRUE(m_ctrl->Script().CallScript("record", {"first"}));
    ASSERT_TRUE(WaitFor([&] { return Js("received.length").toInt() == 1; }));

    m_ctrl->reload();
    // A reload is a new document and counts as a second completion.
    ASSERT_TRUE(WaitFor([&] { return m_handlers.completes.size() == 2; }));
    Load("other.html");
    EXPECT_EQ(m_handlers.completes,
              (QStringList{s_server->Url("/host.html"), s_server->Url("/host.html"),
                           s_server->Url("/other.html")}));
    // The call reaches the document shown now, not the first one.
    QString answer;
    // The callback gets whether the function was found and what it returned; record returns "n="
    // followed by the number of arguments.
    ASSERT_TRUE(m_ctrl->Script().CallScript("record", {"now"}, [&](bool found, const QString& r) {
        EXPECT_TRUE(found);
        answer = r;
    }));
    ASSERT_TRUE(WaitFor([&] { return !answer.isEmpty(); }));
    EXPECT_EQ(answer, "n=1");
    // Only "now" is in received, so the call reached the document shown now, whose array started
    // empty.
    EXPECT_EQ(Js("JSON.stringify(received)").toString(), "[[\"now\"]]");
    EXPECT_TRUE(m_handlers.errors.empty());
}

TEST_F(HtmlCtrlTest, TopLevelLoadFailuresAreNavigationErrors) {
    kftest::RefusedPort refused;
    struct Case {
        QString url;
        int status;  // 0: any network error (negative)
    };
    const Case cases[] = {
        {s_server->Url("/missing.html"), 404},
        {s_server->Url("/error/page.html"), 500},
        {QStringLiteral("http://127.0.0.1:%1/i/p/index").arg(refused.Port()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Cleared for each case, so the checks see only that case's reports.
        m_handlers.errors.clear();
        m_ctrl->Navigate(c.url);
        ASSERT_TRUE(WaitFor([&] { return !m_handlers.errors.empty(); }));
        EXPECT_EQ(m_handlers.errors[0].first, c.url);
        // An HTTP failure reports its status code; a network failure is expected to report a
        // negative number.
        if (c.status) {
            EXPECT_EQ(m_handlers.errors[0].second, c.status);
        } else {
            EXPECT_LT(m_handlers.errors[0].second, 0);
        }
    }
    QTest::qWait(300);
    // After the wait the last case still has exactly one error, so a failure is reported once, and
    // a failed load never completes.
    EXPECT_EQ(m_handlers.errors.size(), 1u);
    EXPECT_TRUE(m_handlers.completes.isEmpty());
}

TEST_F(HtmlCtrlTest, ScriptArgumentsArriveInOrderAndByteForByte) {
    Load("host.html");
    // The list has quotes and backslashes, a closing script tag, U+2028 and U+2029, a character
    // outside the BMP, '@' separators, control characters and an empty string. Each must arrive as
    // its own argument, unchanged.
    const QStringList nasty = {
        "a",
        "b",
        "q\"uo'te \\ back\\\\",
        "</script><script>record('injected')</script>",
        QString::fromUtf8("line\u2028para\u2029end"),
        QString::fromUtf8("emoji 😀 中文"),
        "url@title@desc@1.0@time",
        "\n\t",
        "",
    };
    ASSERT_TRUE(m_ctrl->Script().CallScript("record", {"a", "b"}));
    ASSERT_TRUE(m_ctrl->Script().CallScript("record", nasty));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(m_ctrl->Script().CallScript("record", {QString::number(i)}));
    }
    // 22 = one call with two arguments, one with the list and 20 numbered calls.
    ASSERT_TRUE(WaitFor([&] { return Js("received.length").toInt() == 22; }));
    const QVariantList got = Js("received").toList();
    EXPECT_EQ(got[0].toStringList(), (QStringList{"a", "b"}));
    // Calls arrive in the order they were made, and every argument comes through byte for byte.
    EXPECT_EQ(got[1].toStringList(), nasty);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(got[2 + i].toStringList(), QStringList{QString::number(i)});
    }
    EXPECT_TRUE(m_ctrl->Script().LastError().isEmpty());
    QTest::qWait(300);
    // The short wait lets the page paint before the screenshot is taken.
    kftest::SaveScreenshot(m_window.get(), "market_host_page");
}

TEST_F(HtmlCtrlTest, MissingFunctionIsReportedOnceForEachDocument) {
    Load("nofunc.html");
    CHtmlScript& script = m_ctrl->Script();
    int reports = 0;
    int notFound = 0;
    // scriptError fires for every failed call, five times here, even though only one box is shown.
    QObject::connect(&script, &CHtmlScript::scriptError, [&] { ++reports; });
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(script.CallScript(
            "downSoft", {"x"}, [&](bool found, const QString&) { notFound += found ? 0 : 1; }));
    }
    ASSERT_TRUE(WaitFor([&] { return notFound == 5; }));
    EXPECT_EQ(reports, 5);
    EXPECT_EQ(script.LastError(), "Applicaion script error:\nfunction not found");
    // One critical box, whose text is the last error, stays the only visible box after five
    // failures.
    ASSERT_NE(script.ErrorBox(), nullptr);
    EXPECT_EQ(script.ErrorBox()->text(), script.LastError());
    EXPECT_EQ(script.ErrorBox()->icon(), QMessageBox::Critical);
    EXPECT_EQ(VisibleBoxes(), 1);
    kftest::SaveScreenshot(script.ErrorBox(), "market_host_script_error");
    script.ErrorBox()->close();
    // ErrorBox goes back to null once the box is closed.
    ASSERT_TRUE(WaitFor([&] { return script.ErrorBox() == nullptr; }));

    // The same document again: no new box.
    notFound = 0;
    // The same document fails again, but no second box appears.
    ASSERT_TRUE(script.CallScript("downSoft", {"x"}, [&](bool, const QString&) { ++notFound; }));
    ASSERT_TRUE(WaitFor([&] { return notFound == 1; }));
    EXPECT_EQ(script.ErrorBox(), nullptr);

    // A new document may show it once more.
    m_ctrl->reload();
    ASSERT_TRUE(WaitFor([&] { return m_handlers.completes.size() == 2; }));
    notFound = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            script.CallScript("downSoft", {"x"}, [&](bool, const QString&) { ++notFound; }));
    }
    ASSERT_TRUE(WaitFor([&] { return notFound == 3; }));
    // After a reload the box may show once more; three failures still give only one box.
    EXPECT_NE(script.ErrorBox(), nullptr);
    EXPECT_EQ(VisibleBoxes(), 1);
}

TEST_F(HtmlCtrlTest, BadFunctionNamesNeverReachThePage) {
    Load("host.html");
    // Empty names, several statements, calls, dotted paths, names starting with a digit, reserved
    // words and names with blanks are all refused before anything reaches the page.
    for (const QString name :
         {"", "record;record", "record('x')", "window.record", "1a", "function", "a b"}) {
        EXPECT_FALSE(m_ctrl->Script().CallScript(name, {"x"})) << name.toStdString();
        EXPECT_EQ(m_ctrl->Script().LastError(),
                  "Applicaion script error:\ninvalid function name: " + name);
    }
    ASSERT_TRUE(m_ctrl->Script().CallScript("record", {"marker"}));
    ASSERT_TRUE(WaitFor([&] { return Js("received.length").toInt() >= 1; }));
    // received holds only the marker, so none of the refused names ran.
    EXPECT_EQ(Js("JSON.stringify(received)").toString(), "[[\"marker\"]]");
    // Closing any error box keeps it from staying on screen after the test.
    if (m_ctrl->Script().ErrorBox()) {
        m_ctrl->Script().ErrorBox()->close();
    }
}

}  // namespace
}  // namespace kf
