// The web view wrapper on real QtWebEngine pages served by the fixture server: which navigations
// count as a clicked link, new windows staying in the view, scripts, failures and time-outs.
#include "platform/ui/webview/WebView.h"
#include "DesktopCatcher.h"
#include "AccessibleTree.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/dialogs/PageDialog.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"

#include "support/web/PageDialogs.h"
#include "support/web/PageEval.h"
#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QWebEngineView>
#include <algorithm>

#include <gtest/gtest.h>

using namespace platform::ui;
using platform::runMainLoopUntil;

namespace {

constexpr double kWait = 30.0;

const char* const kLinksPage = R"HTML(<html><body style="margin:0">
<a id="plain" href="/target?plain" style="display:block;height:40px">plain</a>
<a id="blank" href="/target?blank" target="_blank" style="display:block;height:40px">blank</a>
<button id="opener" onclick="window.open('/target?opened')" style="display:block;height:40px">open</button>
<button id="foreign" onclick="location.href='smbx://host/share'" style="display:block;height:40px">foreign</button>
<button id="handler" onclick="location.href='/target?handler'" style="display:block;height:40px">handler</button>
<a id="numeric" href=" rr://0123 " style="display:block;height:40px">numeric</a>
<a id="cancelled" href="/target?cancelled" onclick="location.href='/target?instead'; return false;" style="display:block;height:40px">cancelled</a>
<form id="store" action="itms-apps://store.example/app" method="get"><button id="submit" type="submit" style="display:block;height:40px">store</button></form>
<script>
function scripted() { location.href = '/target?scripted'; }
</script>
</body></html>)HTML";

// A page that nags: fifty alerts in a row from one click.
const char* const kNagPage = R"HTML(<html><body style="margin:0">
<button id="nag" style="display:block;height:40px"
 onclick="for (var i = 0; i < 50; i++) alert('Nag ' + i); document.title = 'done';">nag</button>
</body></html>)HTML";

// A page of buttons, as the player's timer page has.
const char* const kTimerPage = R"HTML(<html><body>
<button>1 min</button><button>8 h</button><button>Cancel</button><a href="/target">Alarm in</a>
</body></html>)HTML";

struct Decision {
    std::string url;
    WebViewNavigationType type;
};

class WebViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new fixture::FixtureServer;
        server->route("/links", fixture::staticContent(200, {{"Content-Type", "text/html"}}, kLinksPage));
        server->route("/target", fixture::staticContent(200, {{"Content-Type", "text/html"}}, "<p>target</p>"));
        server->route("/missing", fixture::staticContent(404, {{"Content-Type", "text/html"}}, ""));
        server->route("/gone",
                      fixture::staticContent(404, {{"Content-Type", "text/html"}},
                                             "<html><body><p id=\"here\">Not here</p></body></html>"));
        server->route("/nag", fixture::staticContent(200, {{"Content-Type", "text/html"}}, kNagPage));
        server->route("/timer", fixture::staticContent(200, {{"Content-Type", "text/html"}}, kTimerPage));
        server->route("/stall", [](const fixture::Request&, fixture::Connection& c) { c.stall(); });
        ASSERT_TRUE(server->start()) << server->error();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        view = std::make_shared<WebView>();
        view->widget()->resize(320, 480);
        view->widget()->show();
        view->setShouldStartLoadHandler([this](const std::string& url, WebViewNavigationType type) {
            decisions.push_back({url, type});
            return allow;
        });
        view->setDidFinishLoadHandler([this] { ++finished; });
        view->setDidFailLoadHandler([this](const WebViewError& e) { failures.push_back(e); });
    }

    void TearDown() override {
        // The engine finishes tearing a page down on the next turns of the loop.
        view.reset();
        runMainLoopUntil([] { return false; }, 0.3);
    }

    bool load(const std::string& path) {
        const int before = finished;
        view->loadRequest(server->url(path));
        const bool ended = runMainLoopUntil([&] { return finished > before; }, testsupport::kPageWait);
        if (!ended)
            ADD_FAILURE() << "the load of " << path << " stalled for " << testsupport::kPageWait << " s";
        return ended;
    }

    std::string eval(const std::string& script) { return testsupport::evaluate(*view, script); }

    // Clicks the middle of the element as a mouse would, once the page draws frames (input that
    // arrives before the first frames of a new page is not delivered to it).
    void click(const std::string& id) {
        eval("window.framesSeen = 0; (function f() { if (++window.framesSeen < 4) requestAnimationFrame(f); })();");
        ASSERT_TRUE(runMainLoopUntil([&] { return eval("window.framesSeen") == "4"; }, kWait));
        const std::string rect = eval("(function(){var r=document.getElementById('" + id +
                                      "').getBoundingClientRect();return Math.round(r.left+r.width/2)+','+"
                                      "Math.round(r.top+r.height/2);})()");
        const auto comma = rect.find(',');
        ASSERT_NE(comma, std::string::npos) << rect;
        const QPoint point(std::stoi(rect.substr(0, comma)), std::stoi(rect.substr(comma + 1)));
        auto* web = static_cast<QWebEngineView*>(view->widget());
        QWidget* target = web->focusProxy() ? web->focusProxy() : web;
        QTest::mouseClick(target, Qt::LeftButton, {}, point);
    }

    // Gives the element the keyboard focus and presses Return on it, as a keyboard user would.
    void press(const std::string& id) {
        eval("document.getElementById('" + id + "').focus()");
        auto* web = static_cast<QWebEngineView*>(view->widget());
        QWidget* target = web->focusProxy() ? web->focusProxy() : web;
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
    }

    bool waitForDecisions(size_t count) {
        return runMainLoopUntil([&] { return decisions.size() >= count; }, kWait);
    }

    static fixture::FixtureServer* server;
    std::shared_ptr<WebView> view;
    std::vector<Decision> decisions;
    std::vector<WebViewError> failures;
    int finished = 0;
    bool allow = true;
};

fixture::FixtureServer* WebViewTest::server = nullptr;

TEST_F(WebViewTest, OnlyALinkTheUserClicksIsALinkClick) {
    ASSERT_TRUE(load("/links"));
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].type, WebViewNavigationType::Other); // the program's own load

    struct Case {
        const char* name;
        std::function<void()> act;
        const char* query;
        WebViewNavigationType type;
    };
    allow = false; // every page stays as it is
    const std::vector<Case> cases = {
        {"clicked link", [&] { click("plain"); }, "?plain", WebViewNavigationType::LinkClicked},
        {"script navigation", [&] { eval("scripted()"); }, "?scripted", WebViewNavigationType::Other},
        {"script click on a link", [&] { eval("document.getElementById('plain').click()"); }, "?plain",
         WebViewNavigationType::Other},
        {"clicked _blank link", [&] { click("blank"); }, "?blank", WebViewNavigationType::LinkClicked},
        {"Return on a focused link", [&] { press("plain"); }, "?plain", WebViewNavigationType::LinkClicked},
        // What a page script does is never a tap, whatever the user clicked to make it run.
        {"window.open from a click", [&] { click("opener"); }, "?opened", WebViewNavigationType::Other},
        {"navigation from a click handler", [&] { click("handler"); }, "?handler", WebViewNavigationType::Other},
        {"script navigation just after a click", [&] { click("numeric"), eval("scripted()"); }, "?scripted",
         WebViewNavigationType::Other},
        {"a link whose handler navigates instead", [&] { click("cancelled"); }, "?instead", WebViewNavigationType::Other},
    };
    for (const Case& c : cases) {
        decisions.clear();
        c.act();
        ASSERT_TRUE(runMainLoopUntil([&] {
            return std::any_of(decisions.begin(), decisions.end(),
                               [&](const Decision& d) { return d.url.find(c.query) != std::string::npos; });
        }, kWait)) << c.name;
        for (const Decision& d : decisions)
            if (d.url.find(c.query) != std::string::npos)
                EXPECT_EQ(int(d.type), int(c.type)) << c.name;
    }
}

// A link reached with Tab shows the application's focus ring, also on a page that hides focus.
TEST_F(WebViewTest, ALinkReachedWithTabShowsTheFocusRing) {
    ASSERT_TRUE(load("/links"));
    eval("var s = document.createElement('style'); s.textContent = 'a:focus { outline: none; }';"
         "document.head.appendChild(s);");
    auto* web = static_cast<QWebEngineView*>(view->widget());
    web->window()->activateWindow();
    web->setFocus();
    ASSERT_TRUE(runMainLoopUntil([&] { return web->focusProxy() && web->focusProxy()->hasFocus(); }, kWait));
    QTest::keyClick(web->focusProxy(), Qt::Key_Tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return eval("document.activeElement.id") == "plain"; }, kWait));
    EXPECT_EQ(eval("(function(){var c=getComputedStyle(document.activeElement);"
                   "return c.outlineStyle+' '+c.outlineColor+' '+c.outlineWidth;})()"),
              "solid rgb(255, 213, 74) 3px");
}

TEST_F(WebViewTest, ATappedLinkIsReadAsThePageWroteIt) {
    ASSERT_TRUE(load("/links"));
    allow = false;
    decisions.clear();
    click("numeric");
    ASSERT_TRUE(waitForDecisions(1));
    EXPECT_EQ(decisions[0].url, "rr://0123"); // not a host read as an octal number
    EXPECT_EQ(int(decisions[0].type), int(WebViewNavigationType::LinkClicked));
}

TEST_F(WebViewTest, TheEngineHandsNoSchemeToTheDesktopByItself) {
    DesktopCatcher catcher;
    for (const char* scheme : {"smbx", "itms-apps"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    ASSERT_TRUE(load("/links"));
    allow = true; // the program lets both go ahead; the engine must still not call the desktop
    for (const char* id : {"foreign", "submit"}) {
        decisions.clear();
        failures.clear();
        click(id);
        ASSERT_TRUE(runMainLoopUntil([&] { return !failures.empty(); }, kWait)) << id;
        // An address the view cannot show is no error to report.
        EXPECT_TRUE(failures.back().code == WebView::kErrorCannotShowURL ||
                    failures.back().code == WebView::kErrorCancelled)
            << id << " " << failures.back().code;
        ASSERT_TRUE(load("/links"));
    }
    runMainLoopUntil([] { return false; }, 0.5);
    EXPECT_TRUE(catcher.opened.empty()) << catcher.opened.front();
    for (const char* scheme : {"smbx", "itms-apps"})
        QDesktopServices::unsetUrlHandler(scheme);
}

// A window the user's click opens loads in this view; a script's pop-up without a click is
// blocked, as desktop browsers block it.
TEST_F(WebViewTest, NewWindowsOpenInTheSameView) {
    ASSERT_TRUE(load("/links"));
    EXPECT_EQ(eval("String(window.open('/target?popup', 'w', 'width=100'))"), "null");
    const int before = finished;
    click("opener");
    ASSERT_TRUE(runMainLoopUntil([&] { return finished > before; }, kWait));
    EXPECT_NE(view->currentURL().find("/target?opened"), std::string::npos) << view->currentURL();
    for (const Decision& d : decisions)
        EXPECT_EQ(d.url.find("?popup"), std::string::npos) << d.url;
}

// Alerts in a loop: one dialog at a time, naming the site; from the second on, the user may stop
// the page's dialogs, after which its alerts, confirms and prompts are answered at once. The
// program's next load lets the next page speak again.
TEST_F(WebViewTest, APageCannotHoldTheWindowWithDialogs) {
    view->setDialogRepeatWindow(600); // the test's own pace decides nothing
    ASSERT_TRUE(load("/nag"));
    testsupport::PageDialogAnswerer answerer([](PageDialog& dialog, size_t n) {
        if (dialog.request().kind == PageDialog::Kind::Prompt)
            dialog.answer(true, false, "Ann");
        else
            dialog.answer(true, n == 1); // the second time, "Don't let this page show more dialogs"
    });
    auto* page = static_cast<QWebEngineView*>(view->widget())->page();
    click("nag");
    ASSERT_TRUE(runMainLoopUntil([&] { return page->title() == "done"; }, kWait));
    EXPECT_EQ(answerer.foreign, 0);
    EXPECT_EQ(answerer.mostAtOnce, 1);
    ASSERT_EQ(answerer.seen.size(), 2u);
    EXPECT_EQ(answerer.seen[0].title, "127.0.0.1 says");
    EXPECT_EQ(answerer.seen[0].text, "Nag 0");
    EXPECT_FALSE(answerer.seen[0].offeredStop);
    EXPECT_EQ(answerer.seen[1].text, "Nag 1");
    EXPECT_TRUE(answerer.seen[1].offeredStop);
    EXPECT_TRUE(view->dialogsStopped());
    EXPECT_EQ(eval("String(confirm('Sure?')) + ' ' + String(prompt('Name?', 'x'))"), "false null");
    EXPECT_EQ(answerer.seen.size(), 2u);

    ASSERT_TRUE(load("/nag"));
    EXPECT_FALSE(view->dialogsStopped());
    EXPECT_EQ(eval("String(prompt('Name?', 'x'))"), "Ann");
    ASSERT_EQ(answerer.seen.size(), 3u);
    EXPECT_EQ(answerer.seen[2].text, "Name?");
}

// No dialog from a page that is not on show, and none left standing when the page's view goes.
// (Two are never stacked: while one is up, the web engine holds every page's script.)
TEST_F(WebViewTest, NoPageDialogOffScreenOrAfterTheViewWent) {
    ASSERT_TRUE(load("/target"));
    auto title = [this] {
        return static_cast<QWebEngineView*>(view->widget())->page()->title().toStdString();
    };
    testsupport::PageDialogAnswerer answerer;
    view->widget()->hide();
    view->evaluateJavaScript("alert('hidden'); document.title = 'hidden done';");
    ASSERT_TRUE(runMainLoopUntil([&] { return title() == "hidden done"; }, kWait));
    EXPECT_TRUE(answerer.seen.empty());
    view->widget()->show();

    // The view's owner lets it go while its page's dialog is up: the dialog goes with it.
    std::weak_ptr<WebView> gone = view;
    bool wasUp = false;
    answerer.whileUp([&] {
        wasUp = PageDialog::isShowing();
        view.reset();
        runMainLoopUntil([] { return !PageDialog::isShowing(); }, kWait);
    });
    gone.lock()->evaluateJavaScript("alert('leaving');");
    ASSERT_TRUE(runMainLoopUntil([&] { return gone.expired(); }, kWait));
    EXPECT_TRUE(wasUp);
    EXPECT_FALSE(PageDialog::isShowing());
    EXPECT_TRUE(answerer.seen.empty());
    EXPECT_EQ(answerer.foreign, 0);
}

TEST_F(WebViewTest, ScriptsRunInOrderEachOnItsOwn) {
    ASSERT_TRUE(load("/links"));
    view->evaluateJavaScript("window.steps = ['a'];");
    view->evaluateJavaScript("document.getElementById('missing').style.display = 'none';");
    view->evaluateJavaScript("window.steps.push('b');");
    EXPECT_EQ(eval("window.steps.join(',')"), "a,b");
}

TEST_F(WebViewTest, AnUnansweredLoadTimesOut) {
    view->setRequestTimeout(1.0);
    view->loadRequest(server->url("/stall"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !failures.empty(); }, kWait));
    EXPECT_EQ(failures[0].code, WebView::kErrorTimedOut);
}

TEST_F(WebViewTest, AnHttpErrorIsReportedInWordsWithoutMarkup) {
    view->loadRequest(server->url("/missing"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !failures.empty(); }, kWait));
    EXPECT_EQ(failures[0].localizedDescription, "The page could not be loaded.");
    EXPECT_EQ(failures[0].localizedFailureReason.find('<'), std::string::npos) << failures[0].localizedFailureReason;
    EXPECT_NE(failures[0].localizedFailureReason.find("404"), std::string::npos) << failures[0].localizedFailureReason;
}

// A server's own page for an HTTP error is a page that arrived: a finished load, not a failure.
TEST_F(WebViewTest, AnErrorStatusWithAPageOfTheServersOwnIsALoadedPage) {
    ASSERT_TRUE(load("/gone"));
    EXPECT_TRUE(failures.empty()) << failures.front().localizedFailureReason;
    EXPECT_EQ(eval("document.getElementById('here').textContent"), "Not here");
}

TEST_F(WebViewTest, AStoppedLoadIsCancelled) {
    bool started = false;
    view->setDidStartLoadHandler([&] { started = true; });
    view->loadRequest(server->url("/stall"));
    ASSERT_TRUE(runMainLoopUntil([&] { return started; }, kWait));
    EXPECT_TRUE(view->isLoading());
    view->stopLoading();
    ASSERT_TRUE(runMainLoopUntil([&] { return !failures.empty(); }, kWait));
    EXPECT_EQ(failures[0].code, WebView::kErrorCancelled);
    EXPECT_FALSE(view->isLoading());
}

// A page that is not on screen (its view hidden for another in its place, or the panel around
// it hidden) is not offered to screen readers: the engine's nodes keep the states the page had
// when it was shown, so they would read as showing below the hidden view. Its buttons take no
// focus either. Shown again, all are back.
TEST_F(WebViewTest, AHiddenPageIsNotOfferedToScreenReadersNorFocused) {
    QAccessible::setActive(true); // the engine builds a page's accessible nodes only for a reader
    auto host = std::make_shared<View>();
    host->setFrame({0, 0, 320, 480});
    auto before = std::make_shared<Button>();
    before->setTitle("Before");
    before->setFrame({0, 0, 80, 30});
    host->addSubview(before);
    auto panel = std::make_shared<View>();
    panel->setFrame({0, 40, 320, 400});
    host->addSubview(panel);
    auto page = std::make_shared<WebView>();
    page->setFrame({0, 0, 320, 400});
    panel->addSubview(page);
    host->widget()->show();
    bool loaded = false;
    page->setDidFinishLoadHandler([&] { loaded = true; });
    page->loadRequest(server->url("/timer"));
    ASSERT_TRUE(runMainLoopUntil([&] { return loaded; }, testsupport::kPageWait));
    QObject* root = host->widget();
    const auto readable = [root](const std::string& name) {
        return a11y::find(root, QAccessible::Button, name) != nullptr;
    };

    for (View* hidden : {static_cast<View*>(page.get()), panel.get()}) {
        const std::string which = hidden == page.get() ? "page" : "panel";
        ASSERT_TRUE(runMainLoopUntil([&] { return readable("1 min") && readable("Cancel"); }, kWait)) << which;
        // The page had the keyboard when another window took it (a dialog) and was hidden
        // meanwhile: back in the window, the keyboard does not return into the hidden page.
        host->widget()->activateWindow();
        page->widget()->setFocus();
        ASSERT_TRUE(runMainLoopUntil([&] { return page->widget()->isAncestorOf(QApplication::focusWidget()); }, kWait));
        QWidget dialog;
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(runMainLoopUntil([&] { return QApplication::activeWindow() == &dialog; }, kWait));
        hidden->setHidden(true);
        dialog.hide();
        host->widget()->activateWindow();
        ASSERT_TRUE(runMainLoopUntil([&] { return QApplication::activeWindow() == host->widget(); }, kWait));
        EXPECT_FALSE(page->widget()->isAncestorOf(QApplication::focusWidget())) << which;
        // Every node below the host, hidden branches too: none of the page's is offered.
        for (QAccessibleInterface* node : a11y::tree(root, false))
            for (const char* name : {"1 min", "8 h", "Cancel", "Alarm in"})
                EXPECT_NE(a11y::text(node), name) << which << " hidden: the page's " << name << " is offered, "
                                                  << (node->state().invisible ? "invisible" : "showing");
        // Nor does Tab reach it.
        before->widget()->setFocus();
        ASSERT_TRUE(runMainLoopUntil([&] { return before->widget()->hasFocus(); }, kWait));
        for (int i = 0; i < 3; ++i) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr) << which << " Tab " << i;
            QTest::keyClick(focused, Qt::Key_Tab);
            EXPECT_FALSE(page->widget()->isAncestorOf(QApplication::focusWidget())) << which << " Tab " << i;
        }
        hidden->setHidden(false);
    }
    EXPECT_TRUE(runMainLoopUntil([&] { return readable("1 min") && readable("Cancel"); }, kWait));
    page.reset();
    panel.reset();
    host.reset();
}

} // namespace
