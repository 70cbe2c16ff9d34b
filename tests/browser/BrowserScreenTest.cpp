// The browser screen in-process: a launched application with the real navigation stack, the
// browser pushed from the menu, QtWebEngine showing pages of the fixture server, links clicked
// with the mouse, and the player playing a stream found on a page.
#include "browser/BrowserSites.h"
#include "browser/PageCleanup.h"
#include "browser/WebViewController.h"
#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "core/MainInterface.h"
#include "directory/AddFeedViewController.h"
#include "directory/RootViewController.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AccessibleTree.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/Reachability.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "platform/ui/dialogs/PageDialog.h"
#include "player/FeedViewController.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"
#include "support/fixture/IcyStream.h"

#include "support/web/PageDialogs.h"
#include "support/web/PageEval.h"
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <atomic>
#include <functional>

#include <gtest/gtest.h>

using namespace platform::ui;
using platform::runMainLoopUntil;

namespace {

constexpr double kWait = 30.0; // generous: a loaded 2-core machine

std::string pngBytes() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const auto& t : texts)
        all += t + ";";
    return all;
}

std::string html(const std::string& body) {
    return "<!DOCTYPE html><html><body style=\"margin:0\">" + body + "</body></html>";
}

// Links one under the other, 40 pixels high each, so that a click finds each one.
std::string linksPage(uint16_t port) {
    const std::string p = std::to_string(port);
    std::string body;
    const std::vector<std::pair<std::string, std::string>> links = {
        {"pls", "href=\"/list.pls?id=7\""},
        {"m3u8", "href=\"/live.m3u8\""},
        {"vazor", "href=\"vazor://127.0.0.1:" + p + "/stream\""},
        {"weather", "href=\"http://localhost:" + p + "/radio.pls\""},
        {"plain", "href=\"/target\""},
        {"mail", "href=\"mailto:someone@example.org?subject=Other&body=x\""},
        {"safari", "href=\"safari://127.0.0.1:" + p + "/target\""},
        {"tel", "href=\"tel:+15551234567\""},
        {"blank", "href=\"/target?blank\" target=\"_blank\""},
        {"slide", "href=\"/target?slide\" target=\"_slide\""},
    };
    for (const auto& [id, attributes] : links)
        body += "<a id=\"" + id + "\" " + attributes + " style=\"display:block;height:40px\">" + id + "</a>";
    return html(body);
}

// Links to other applications' schemes, to a local place of the desktop and to the program's
// own command schemes.
const std::vector<std::pair<std::string, std::string>>& schemeLinks() {
    static const std::vector<std::pair<std::string, std::string>> links = {
        {"vscode", "vscode://file/etc/passwd"},
        {"steam", "steam://run/1"},
        {"telnet", "telnet://127.0.0.1:23"},
        {"trash", "x-gvfs-trash:///"},
        {"rr", "rr://1"},
        {"sleep", "sleep://"},
        {"alarm", "alarm://"},
        {"hidead", "hidead://"},
        {"link", "link://127.0.0.1:8000/live"},
    };
    return links;
}

std::string schemesPage() {
    std::string body;
    for (const auto& [id, href] : schemeLinks())
        body +=
            "<a id=\"" + id + "\" href=\"" + href + "\" style=\"display:block;height:40px\">" + id + "</a>";
    return html(body);
}

const char* const kAdsPage = R"HTML(
<div id="c1" class="ad">ad</div>
<div id="c2" class="wide ad big">ad among classes</div>
<div id="c3" class="adverts">longer word</div>
<div id="c4" class="sponsorbar">sponsor</div>
<div id="c5" class="topad">topad</div>
<div id="i1" >no wid_topAd here</div>
<div id="wid_banner">banner id</div>
<div id="ctl00_AdTopBanner_adDiv">last id</div>
<a id="n1" href="/go?to=adserver.example/x">network link</a>
<img id="n2" src="/img.png?apps.publisherone.example/app">
<p id="keep">the story</p>
)HTML";

class BrowserScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new fixture::FixtureServer;
        using fixture::staticContent;
        const fixture::Fields htmlType = {{"Content-Type", "text/html"}};
        fixture::IcyStreamOptions stream;
        stream.audio = fixture::loadFile(std::string(CORVANE_TEST_AUDIO_DIR) + "/tone128.mp3");
        stream.burstSeconds = 4;
        server->route("/stream", fixture::icyStream(stream));
        server->route("/list.pls", [](const fixture::Request& r, fixture::Connection& c) {
            staticContent(200, {}, "[playlist]\nFile1=http://127.0.0.1:" + std::to_string(server->port()) +
                                       "/stream\n")(r, c);
        });
        server->route("/target", staticContent(200, htmlType, html("<p id=\"t\">target</p>")));
        server->route("/two", staticContent(200, htmlType,
                                            html("<a id=\"first\" href=\"/target?1\">first</a> "
                                                 "<a id=\"second\" href=\"/target?2\">second</a>")));
        server->route("/live.m3u8", staticContent(200, htmlType, html("<p>a page</p>")));
        server->route("/radio.pls", staticContent(200, htmlType, html("<p>weather radio page</p>")));
        server->route("/ads", staticContent(200, htmlType, html(kAdsPage)));
        server->route("/forecast.pl", staticContent(200, htmlType, html("<h1 id=\"h\">Radar</h1><p id=\"p\">now</p>")));
        server->route("/forecast.htm", staticContent(200, htmlType, html("<h1 id=\"h\">Radar</h1><p id=\"p\">now</p>")));
        server->route("/image.png", staticContent(200, {{"Content-Type", "image/png"}}, pngBytes()));
        server->route("/m", staticContent(200, htmlType, html("probe")));
        server->route("/", staticContent(200, htmlType, html("<p id=\"results\">results</p>")));
        server->route("/popup", staticContent(200, htmlType,
                                              html("<script>function pop(){window.open('/target?popup','w');}"
                                                   "</script><p>popup</p>")));
        // A page's own answer to a missing address.
        server->route("/gone", staticContent(404, htmlType, html("<p id=\"here\">Not here</p>")));
        // Alerts in a loop, from one click.
        server->route("/nag",
                      staticContent(200, htmlType,
                                    html("<button id=\"nag\" style=\"display:block;height:40px\" "
                                         "onclick=\"for (var i = 0; i < 1000; i++) alert('Nag ' + i); "
                                         "document.title = 'done';\">nag</button>")));
        // Pop-up floods: 300 windows as the page loads, each of them the same page; and 300 from
        // one click, through the page's own copy of window.open (kept from before the clean-up).
        server->route("/floodload", staticContent(200, htmlType,
                                                  html("<p>flood</p><script>for (var i = 0; i < 300; i++) "
                                                       "window.open('/floodload?' + i);</script>")));
        server->route("/flood", staticContent(200, htmlType,
                                              html("<script>var opener = window.open;</script>"
                                                   "<button id=\"flood\" style=\"display:block;height:40px\" "
                                                   "onclick=\"for (var i = 0; i < 300; i++) "
                                                   "opener('/floodload?' + i);\">flood</button>")));
        // The first request of each attempt number stalls; the third is answered.
        server->route("/slow", [](const fixture::Request& r, fixture::Connection& c) {
            if (++slowRequests < 3) {
                c.stall();
                return;
            }
            staticContent(200, {{"Content-Type", "text/html"}}, html("<p id=\"late\">late</p>"))(r, c);
        });
        ASSERT_TRUE(server->start()) << server->error();
        server->route("/links", staticContent(200, htmlType, linksPage(server->port())));
        server->route("/schemes", staticContent(200, htmlType, schemesPage()));
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_DATA_HOME", dir.filePath("data").toUtf8().constData(), 1);
        platform::UserDefaults::resetStandard(dir.filePath("corvane.conf").toStdString());
        auto& d = platform::UserDefaults::standard();
        d.setBool("ratingDeclined", true);
        d.setString(BrowserSites::kSearchHostKey, "127.0.0.1:" + std::to_string(server->port()));
        d.setString(BrowserSites::kMakerPageKey, server->url("/target?maker"));
        d.setString(BrowserSites::kExcludedHostsKey, "localhost");
        delegate = std::make_shared<CorvaneAppDelegate>();
        menu = std::make_shared<RootViewController>();
        loadMainInterface(*delegate, menu);
        app = std::make_unique<Application>(delegate);
        app->setOpenURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        ASSERT_TRUE(app->launch());
    }
    void TearDown() override {
        dismissAlerts();
        if (delegate && delegate->streamer)
            delegate->streamer->stop();
        browser.reset();
        app.reset();
        menu.reset();
        delegate.reset();
        setReachabilityOverride(std::nullopt);
        // The engine finishes tearing its pages down on the next turns of the loop.
        runMainLoopUntil([] { return false; }, 0.3);
        platform::UserDefaults::resetStandard();
    }

    NavigationController& nav() { return *delegate->navigationController; }

    std::vector<std::string> alertTitles() {
        std::vector<std::string> titles;
        for (auto& a : AlertView::visibleAlerts())
            titles.push_back(a->title());
        return titles;
    }
    void dismissAlerts() {
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }

    // Opens the browser from the menu's row, as the user does, on the given home page.
    void openBrowser(const std::string& homePath) {
        platform::UserDefaults::standard().setString("homePage", server->url(homePath));
        menu->didSelectRowAtIndexPath(menu->tableView(), IndexPath{0, 4});
        browser = std::dynamic_pointer_cast<WebViewController>(nav().topViewController());
        ASSERT_TRUE(browser);
        ASSERT_TRUE(waitForPage(server->url(homePath)));
    }

    // Waits until the page has loaded and been cleaned (the address field shows it last).
    bool waitForPage(const std::string& url) {
        const bool shown = runMainLoopUntil(
            [&] {
                return browser->addressBar->text() == url && !browser->webView->isLoading() &&
                       browser->webView->currentURL() == url;
            },
            testsupport::kPageWait);
        if (!shown)
            ADD_FAILURE() << "the load of " << url << " stalled for " << testsupport::kPageWait << " s";
        return shown;
    }

    std::string eval(const std::string& script) { return testsupport::evaluate(*browser->webView, script); }
    std::string display(const std::string& id) {
        return eval("getComputedStyle(document.getElementById('" + id + "')).display");
    }

    // Clicks the middle of the element as a mouse does, until the web view has asked the screen
    // about a clicked link: on a loaded machine the first click on a page that has only just
    // been drawn may not reach it. A click that did reach it is never repeated.
    void click(const std::string& id) {
        const int before = linkDecisions;
        clickUntil(id, [&] { return linkDecisions != before; });
        ASSERT_NE(linkDecisions, before) << id << " was never clicked";
    }

    // Clicks the element (as click() does) until `reached` holds.
    void clickUntil(const std::string& id, const std::function<bool()>& reached) {
        for (int attempt = 0; attempt < 5 && !reached(); ++attempt) {
            eval("window.framesSeen = 0; (function f() { if (++window.framesSeen < 4) requestAnimationFrame(f); })();");
            ASSERT_TRUE(runMainLoopUntil([&] { return eval("window.framesSeen") == "4"; }, kWait));
            const std::string rect = eval("(function(){var r=document.getElementById('" + id +
                                          "').getBoundingClientRect();return Math.round(r.left+r.width/2)+','+"
                                          "Math.round(r.top+r.height/2);})()");
            const auto comma = rect.find(',');
            ASSERT_NE(comma, std::string::npos) << id << ": " << rect;
            auto* web = static_cast<QWebEngineView*>(browser->webView->widget());
            QWidget* target = web->focusProxy() ? web->focusProxy() : web;
            const QPoint point(std::stoi(rect.substr(0, comma)), std::stoi(rect.substr(comma + 1)));
            QTest::mouseMove(target, point);
            QTest::mouseClick(target, Qt::LeftButton, {}, point);
            runMainLoopUntil(reached, 5.0);
        }
    }

    std::string pageTitle() {
        return static_cast<QWebEngineView*>(browser->webView->widget())->page()->title().toStdString();
    }

    // Types an address into the address field and presses Return, as the user does.
    void type(const std::string& address) {
        browser->addressBar->setText(address);
        browser->addressBar->pressReturn();
    }

    // Counts the clicked-link decisions the web view asks of the screen.
    void countLinkDecisions() {
        std::weak_ptr<WebViewController> weak = browser;
        browser->webView->setShouldStartLoadHandler([this, weak](const std::string& url, WebViewNavigationType type) {
            if (type == WebViewNavigationType::LinkClicked)
                ++linkDecisions;
            auto b = weak.lock();
            return b ? b->shouldStartLoadWithRequest(url, type) : false;
        });
    }

    // Where the keyboard is: the focused control's name, or the page's focused element.
    std::string keyboardAt() {
        QWidget* focus = QApplication::focusWidget();
        QWidget* web = browser->webView->widget();
        if (!focus)
            return "(nowhere)";
        if (focus == web || web->isAncestorOf(focus))
            return "page #" + eval("document.activeElement ? document.activeElement.id : ''");
        return focus->accessibleName().toStdString();
    }

    // Tab (or Shift+Tab) from each stop, as the keyboard sends it, must reach the next one named.
    void tabThrough(const std::vector<std::string>& stops, bool backwards) {
        for (const std::string& next : stops) {
            const std::string from = keyboardAt();
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            const Qt::Key key = backwards ? Qt::Key_Backtab : Qt::Key_Tab;
            const Qt::KeyboardModifiers modifiers = backwards ? Qt::ShiftModifier : Qt::NoModifier;
            QKeyEvent press(QEvent::KeyPress, key, modifiers);
            QApplication::sendEvent(focus, &press);
            if (QWidget* now = QApplication::focusWidget()) {
                QKeyEvent release(QEvent::KeyRelease, key, modifiers);
                QApplication::sendEvent(now, &release);
            }
            EXPECT_TRUE(runMainLoopUntil([&] { return keyboardAt() == next; }, kWait))
                << (backwards ? "Shift+Tab" : "Tab") << " from " << from << " reached " << keyboardAt()
                << ", not " << next;
            if (keyboardAt() != next)
                return;
        }
    }

    static fixture::FixtureServer* server;
    static std::atomic<int> slowRequests;
    QTemporaryDir dir;
    std::shared_ptr<CorvaneAppDelegate> delegate;
    std::shared_ptr<RootViewController> menu;
    std::unique_ptr<Application> app;
    std::shared_ptr<WebViewController> browser;
    std::vector<std::string> opened;
    int linkDecisions = 0;
};

fixture::FixtureServer* BrowserScreenTest::server = nullptr;
std::atomic<int> BrowserScreenTest::slowRequests{0};

TEST_F(BrowserScreenTest, StartShowsInstructionsOnceAndTheBars) {
    openBrowser("/target");
    EXPECT_EQ(nav().navigationBarTitle(), "Web Browser");
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Instructions (Shows Once)"});
    EXPECT_FALSE(browser->isFullScreen());
    EXPECT_FALSE(browser->urlNavigationBar->isHidden());
    EXPECT_TRUE(browser->hiddenToolbar->isHidden());
    EXPECT_EQ(browser->webView->frame().y, 44);
    EXPECT_FALSE(browser->showsStopItem());
    dismissAlerts();

    // Full screen: the frame grows by both bars, the instructions show the first time only.
    const Rect shown = browser->webView->frame();
    browser->hideBars();
    EXPECT_TRUE(browser->isFullScreen());
    EXPECT_EQ(browser->webView->frame().y, shown.y - 44);
    EXPECT_EQ(browser->webView->frame().height, shown.height + 88);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Instructions (Shows Once)"});
    dismissAlerts();
    browser->hiddenToolbar->sendAction();
    EXPECT_EQ(browser->webView->frame(), shown);
    browser->hideBars();
    EXPECT_TRUE(alertTitles().empty());

    // "Hide" is kept: the next browser opens in full screen, without instructions.
    nav().popViewControllerAnimated(false);
    browser.reset();
    openBrowser("/target");
    EXPECT_TRUE(browser->isFullScreen());
    EXPECT_FALSE(browser->hiddenToolbar->isHidden());
    EXPECT_TRUE(alertTitles().empty());
}

TEST_F(BrowserScreenTest, OfflineStartLoadsNothing) {
    for (std::optional<unsigned> flags : {std::optional<unsigned>(0u), std::optional<unsigned>()}) {
        setReachabilityOverride(flags);
        platform::UserDefaults::standard().setString("firstTime", "1");
        menu->didSelectRowAtIndexPath(menu->tableView(), IndexPath{0, 4});
        browser = std::dynamic_pointer_cast<WebViewController>(nav().topViewController());
        ASSERT_TRUE(browser);
        EXPECT_EQ(alertTitles(), std::vector<std::string>{"Offline"});
        EXPECT_TRUE(browser->webView->requestedURL().empty());
        EXPECT_FALSE(browser->showsStopItem());
        EXPECT_FALSE(browser->isFullScreen());
        dismissAlerts();
        nav().popViewControllerAnimated(false);
        browser.reset();
    }
}

TEST_F(BrowserScreenTest, AddressAndSearchFields) {
    openBrowser("/target");
    const std::string hostPort = "127.0.0.1:" + std::to_string(server->port());
    browser->addressBar->setText(hostPort + "/live.m3u8");
    browser->addressBar->pressReturn();
    EXPECT_EQ(browser->addressBar->text(), "http://" + hostPort + "/live.m3u8");
    ASSERT_TRUE(waitForPage("http://" + hostPort + "/live.m3u8"));

    browser->googleBar->setText("police scanner&more");
    browser->googleBar->pressReturn();
    const std::string query = "http://" + hostPort + "/?q=police%20scanner%26more";
    EXPECT_EQ(browser->addressBar->text(), query);
    ASSERT_TRUE(waitForPage(query));
    bool asked = false;
    for (const auto& r : server->requests())
        asked = asked || (r.path == "/" && r.query == "q=police%20scanner%26more");
    EXPECT_TRUE(asked);

    // Home: the saved page, and the one made with "Set Home".
    browser->makeHomePage();
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("homePage"), query);
    platform::UserDefaults::standard().setString("homePage", "");
    browser->goToSavedHomePage();
    EXPECT_TRUE(waitForPage(server->url("/target?maker")));
}

TEST_F(BrowserScreenTest, TappedLinksByRule) {
    openBrowser("/links");
    dismissAlerts();
    countLinkDecisions();
    const std::string base = server->baseUrl();
    const std::string port = std::to_string(server->port());
    struct Case {
        const char* id;
        std::string playerHost; // a player opens on this address
        std::string loads;      // or the browser loads this page
        std::string desktop;    // or the desktop is handed this address
        bool asked = false;     // once the user said "Open" to the question naming the scheme
    };
    const std::vector<Case> cases = {
        {"pls", base + "/list.pls?id=7", "", ""},
        {"m3u8", "", base + "/live.m3u8", ""},
        {"vazor", "http://127.0.0.1:" + port + "/stream", "", ""},
        {"weather", "", "http://localhost:" + port + "/radio.pls", ""},
        {"plain", "", base + "/target", ""},
        {"mail", "", "",
         "mailto:?subject=Check%20out%20this%20website&body=" + base +
             "/links%3Cbr%3E%3Cbr%3E%3Cbr%3E%3Cbr%3ESent%20using%20my%20app%20from%20quillfen.example"},
        {"safari", "", "", "http://127.0.0.1:" + port + "/target"},
        {"tel", "", "", "tel:+15551234567", true},
        {"blank", "", base + "/target?blank", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        opened.clear();
        const size_t requestsBefore = server->requests().size();
        click(c.id);
        if (!c.playerHost.empty()) {
            ASSERT_TRUE(runMainLoopUntil([&] { return nav().topViewController() != browser; }, kWait));
            auto player = std::dynamic_pointer_cast<FeedViewController>(nav().topViewController());
            ASSERT_TRUE(player);
            EXPECT_EQ(player->feed()->chost(), c.playerHost);
            EXPECT_EQ(player->feed()->cport(), "User");
            if (delegate->streamer)
                delegate->streamer->stop();
            nav().popViewControllerAnimated(false);
        } else if (!c.loads.empty()) {
            ASSERT_TRUE(waitForPage(c.loads));
            EXPECT_EQ(nav().topViewController(), browser);
            // The address field asked for it: the link's own load never reached the server.
            size_t loadsOfIt = 0;
            const auto requests = server->requests();
            for (size_t i = requestsBefore; i < requests.size(); ++i)
                loadsOfIt += (c.loads.find(requests[i].target) != std::string::npos) ? 1 : 0;
            EXPECT_EQ(loadsOfIt, 1u);
            browser->addressBar->setText(server->url("/links"));
            browser->gotoAddress();
            ASSERT_TRUE(waitForPage(server->url("/links")));
        } else if (!c.desktop.empty()) {
            if (c.asked) {
                std::shared_ptr<AlertView> question;
                ASSERT_TRUE(runMainLoopUntil(
                    [&] {
                        for (auto& a : AlertView::visibleAlerts())
                            if (a->title() == Application::kOpenQuestionTitle)
                                question = a;
                        return question != nullptr;
                    },
                    kWait));
                EXPECT_TRUE(opened.empty());
                question->dismissWithClickedButtonIndex(1, false); // "Open"
            }
            ASSERT_TRUE(runMainLoopUntil([&] { return !opened.empty(); }, kWait));
            EXPECT_EQ(opened, std::vector<std::string>{c.desktop});
        }
        EXPECT_EQ(browser->addressBar->text(), server->url("/links"));
    }
    // Clean-up kept "_slide" and turned "_blank" into "_self".
    EXPECT_EQ(eval("document.getElementById('slide').target"), "_slide");
    EXPECT_EQ(eval("document.getElementById('blank').target"), "_self");
}

TEST_F(BrowserScreenTest, WindowOpenStaysInTheViewAndScriptNavigationsGoAhead) {
    openBrowser("/popup");
    eval("pop()");
    EXPECT_TRUE(waitForPage(server->url("/target?popup")));
    EXPECT_EQ(nav().topViewController(), browser);
    // A script that goes to a stream address is not a tapped link: the web view loads it.
    eval("location.href = '/live.m3u8'");
    EXPECT_TRUE(waitForPage(server->url("/live.m3u8")));
    // A page's own navigation to a store address is what a server sent: neither the screen nor
    // the engine hands it to the desktop. The next page shows that it was dealt with.
    opened.clear();
    eval("location.href = 'itms-apps://store.example/app/id1'");
    eval("setTimeout(function () { location.href = '/target?after'; }, 100)");
    EXPECT_TRUE(waitForPage(server->url("/target?after")));
    EXPECT_TRUE(opened.empty()) << opened.front();
}

TEST_F(BrowserScreenTest, AdListsHideExactlyTheAds) {
    openBrowser("/ads");
    for (const char* id : {"c1", "c2", "c4", "c5", "wid_banner", "ctl00_AdTopBanner_adDiv", "n1", "n2"})
        EXPECT_EQ(display(id), "none") << id;
    for (const char* id : {"c3", "i1", "keep"})
        EXPECT_NE(display(id), "none") << id;
}

TEST_F(BrowserScreenTest, ASiteRowLeavesAdNetworkLinksAlone) {
    // The television news row's scripts, run on the local ad page as the browser runs them on that
    // site: its own ids only, the ad-network link and the ad classes stay.
    openBrowser("/ads");
    bool reloaded = false;
    browser->webView->setDidFinishLoadHandler([&] { reloaded = true; }); // no generic clean-up this time
    browser->webView->reload();
    ASSERT_TRUE(runMainLoopUntil([&] { return reloaded; }, kWait));
    ASSERT_EQ(eval("typeof getElementsByC"), "undefined");
    for (const std::string& script : PageCleanup::siteScripts(BrowserSites::kTvNewsHost, server->url("/ads"), false))
        browser->webView->evaluateJavaScript(script);
    for (const char* id : {"n1", "n2", "c1", "wid_banner"})
        EXPECT_NE(display(id), "none") << id;
}

TEST_F(BrowserScreenTest, WeatherPagesKeepTheirTextOnlyOnPl) {
    openBrowser("/target");
    const std::string port = std::to_string(server->port());
    for (const auto& [path, kept] : {std::pair<std::string, bool>{"/forecast.pl", true}, {"/forecast.htm", false}}) {
        SCOPED_TRACE(path);
        browser->addressBar->setText("http://localhost:" + port + path);
        browser->gotoAddress();
        ASSERT_TRUE(waitForPage("http://localhost:" + port + path));
        ASSERT_TRUE(runMainLoopUntil([&] { return eval("typeof getElementsByC") == "function"; }, kWait));
        EXPECT_EQ(display("h") != "none", kept);
        EXPECT_EQ(display("p") != "none", kept);
    }
}

TEST_F(BrowserScreenTest, ATimedOutLoadIsAskedAgainWithoutAnAlert) {
    openBrowser("/target");
    dismissAlerts();
    browser->webView->setRequestTimeout(1.0);
    slowRequests = 0;
    browser->addressBar->setText(server->url("/slow"));
    browser->gotoAddress();
    ASSERT_TRUE(waitForPage(server->url("/slow")));
    EXPECT_EQ(slowRequests.load(), 3);
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_EQ(eval("document.getElementById('late').textContent"), "late");
}

TEST_F(BrowserScreenTest, ActionSheet) {
    openBrowser("/image.png");
    dismissAlerts();
    auto chooseAction = [&](int index) {
        browser->showActionSheet();
        auto sheets = ActionSheet::visibleSheets();
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0]->tag(), 1);
        EXPECT_EQ(sheets[0]->buttonTitles(),
                  (std::vector<std::string>{"Open in Safari", "Save URL as Image", "Add Feed",
                                            "Mail Link to this Page", "Share this Page", "Return to Top",
                                            "Cancel"}));
        sheets[0]->dismissWithClickedButtonIndex(index, false);
    };
    chooseAction(6); // Cancel
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(nav().topViewController(), browser);

    chooseAction(0);
    EXPECT_EQ(opened, std::vector<std::string>{server->url("/image.png")});

    const QDir pictures(QString::fromStdString(photosAlbumDirectory()));
    const auto picturesBefore = pictures.entryList({"*.png"}).size();
    chooseAction(1); // the image's own address: saved into the pictures folder
    ASSERT_TRUE(runMainLoopUntil([&] { return !alertTitles().empty(); }, kWait));
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Download Complete"});
    EXPECT_FALSE(browser->activityIndicator->isAnimating());
    EXPECT_EQ(pictures.entryList({"*.png"}).size(), picturesBefore + 1);
    dismissAlerts();

    chooseAction(4); // share: our own panel, instructions once
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Instructions (Shows Once)"});
    dismissAlerts();
    EXPECT_TRUE(runMainLoopUntil([&] { return eval("!!document.getElementById('corvane-share-panel')") == "true"; },
                                 kWait));
    chooseAction(4);
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_EQ(eval("document.getElementById('corvane-share-panel').style.display"), "none");

    chooseAction(2);
    EXPECT_TRUE(std::dynamic_pointer_cast<AddFeedViewController>(nav().topViewController()));
    nav().popViewControllerAnimated(false);

    // A page that is not an image: nothing saved, the failure alert.
    browser->addressBar->setText(server->url("/target"));
    chooseAction(1);
    ASSERT_TRUE(runMainLoopUntil([&] { return !alertTitles().empty(); }, kWait));
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Download Failed"});
}

TEST_F(BrowserScreenTest, AStreamLinkPlaysAndLeavingReleasesTheScreen) {
    openBrowser("/links");
    dismissAlerts();
    countLinkDecisions();
    click("pls");
    ASSERT_TRUE(runMainLoopUntil([&] { return nav().topViewController() != browser; }, kWait));
    auto player = std::dynamic_pointer_cast<FeedViewController>(nav().topViewController());
    ASSERT_TRUE(player);
    EXPECT_TRUE(runMainLoopUntil([&] { return delegate->streamer && delegate->streamer->isPlaying(); }, kWait));
    nav().popViewControllerAnimated(false);
    EXPECT_EQ(nav().topViewController(), browser);

    // A screen reader finds every control by its name, and pressing "Actions" through it opens the
    // menu once.
    QWidget* window = Window::keyWindow()->widget();
    EXPECT_EQ(joined(a11y::silentControls(window)), "");
    for (const char* name : {"Back", "Forward", "Home", "Set Home", "Actions", "Full Screen", "Reload"})
        EXPECT_NE(a11y::find(window, QAccessible::Button, name), nullptr) << name;
    EXPECT_NE(a11y::find(window, QAccessible::EditableText, "Address"), nullptr);
    EXPECT_NE(a11y::find(window, QAccessible::EditableText, "Search"), nullptr);
    ASSERT_TRUE(a11y::press(a11y::find(window, QAccessible::Button, "Actions"),
                            [] { return !ActionSheet::visibleSheets().empty(); }));
    EXPECT_EQ(ActionSheet::visibleSheets().size(), 1u);
    ActionSheet::visibleSheets()[0]->dismissWithClickedButtonIndex(6, false);

    // Leaving the browser lets it go, with its web view.
    std::weak_ptr<WebViewController> weak = browser;
    browser.reset();
    player.reset();
    nav().popViewControllerAnimated(false);
    EXPECT_TRUE(runMainLoopUntil([&] { return weak.expired(); }, kWait));
}

// Links to other applications reach the desktop only after the user said "Open" to a question
// that names the scheme; local places and the program's own command schemes never do.
TEST_F(BrowserScreenTest, ALinkForAnotherApplicationIsAskedAboutFirst) {
    openBrowser("/schemes");
    dismissAlerts();
    countLinkDecisions();
    struct Case {
        const char* id;
        const char* scheme;
        bool asked; // else refused outright
        int answer; // to the question: 0 "Cancel", 1 "Open"
    };
    const Case cases[] = {
        {"vscode", "vscode", true, 0},       {"steam", "steam", true, 1},    {"telnet", "telnet", true, 0},
        {"trash", "x-gvfs-trash", false, 0}, {"rr", "rr", false, 0},         {"sleep", "sleep", false, 0},
        {"alarm", "alarm", false, 0},        {"hidead", "hidead", false, 0}, {"link", "link", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        opened.clear();
        click(c.id);
        ASSERT_TRUE(runMainLoopUntil([&] { return !alertTitles().empty(); }, kWait));
        EXPECT_TRUE(opened.empty());
        auto alerts = AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), c.asked ? Application::kOpenQuestionTitle : "Link Not Opened");
        EXPECT_NE(alerts[0]->message().find(std::string(c.scheme) + ":"), std::string::npos)
            << alerts[0]->message();
        if (c.asked) {
            EXPECT_EQ(alerts[0]->buttonTitles(), (std::vector<std::string>{"Cancel", "Open"}));
            alerts[0]->dismissWithClickedButtonIndex(c.answer, false);
        } else {
            alerts[0]->dismissWithClickedButtonIndex(0, false);
        }
        const std::string href = [&] {
            for (const auto& [id, link] : schemeLinks())
                if (id == c.id)
                    return link;
            return std::string();
        }();
        if (c.answer == 1)
            EXPECT_EQ(opened, std::vector<std::string>{href});
        else
            EXPECT_TRUE(opened.empty()) << opened.front();
        EXPECT_EQ(nav().topViewController(), browser);
        EXPECT_EQ(browser->addressBar->text(), server->url("/schemes"));
    }
}

// A page calling alert() in a loop: one dialog at a time, and from the second the user may stop
// the page's dialogs; the window, Back and Menu included, answers again at once.
TEST_F(BrowserScreenTest, APageThatNagsCannotHoldTheWindow) {
    openBrowser("/target");
    dismissAlerts();
    browser->webView->setDialogRepeatWindow(600); // the test's own pace decides nothing
    type(server->url("/nag"));
    ASSERT_TRUE(waitForPage(server->url("/nag")));
    testsupport::PageDialogAnswerer answerer(
        [](PageDialog& dialog, size_t n) { dialog.answer(true, n == 1); });
    clickUntil("nag", [&] { return !answerer.seen.empty() || answerer.foreign > 0; });
    ASSERT_TRUE(runMainLoopUntil([&] { return pageTitle() == "done"; }, kWait));
    EXPECT_EQ(answerer.foreign, 0);
    EXPECT_EQ(answerer.mostAtOnce, 1);
    ASSERT_EQ(answerer.seen.size(), 2u);
    EXPECT_FALSE(answerer.seen[0].offeredStop);
    EXPECT_TRUE(answerer.seen[1].offeredStop);
    EXPECT_EQ(answerer.seen[1].text, "Nag 1");

    QWidget* window = Window::keyWindow()->widget();
    ASSERT_TRUE(a11y::press(a11y::find(window, QAccessible::Button, "Back"),
                            [&] { return browser->webView->currentURL() == server->url("/target"); }));
    ASSERT_TRUE(a11y::press(a11y::find(window, QAccessible::Button, "Menu"),
                            [&] { return nav().topViewController() == menu; }));
}

// After a page opens hundreds of windows by script, the view is not stuck: every typed address
// loads, and the top bar ends with the refresh item again.
TEST_F(BrowserScreenTest, APopUpFloodNeverLeavesTheViewStuck) {
    openBrowser("/flood");
    dismissAlerts();
    clickUntil("flood",
               [&] { return browser->webView->currentURL().find("/floodload") != std::string::npos; });
    type(server->url("/floodload"));
    ASSERT_TRUE(waitForPage(server->url("/floodload")));
    for (int i = 0; i < 3; ++i) {
        const std::string typed = server->url("/target?typed" + std::to_string(i));
        type(typed);
        ASSERT_TRUE(waitForPage(typed));
        EXPECT_FALSE(browser->showsStopItem());
    }
    EXPECT_EQ(nav().topViewController(), browser);
}

// A server's own page for a missing address is shown as the page it is, without an alert.
TEST_F(BrowserScreenTest, AServersOwnNotFoundPageIsShownWithoutAnAlert) {
    openBrowser("/target");
    dismissAlerts();
    type(server->url("/gone"));
    ASSERT_TRUE(waitForPage(server->url("/gone")));
    EXPECT_EQ(eval("document.getElementById('here').textContent"), "Not here");
    platform::runMainLoopFor(0.5);
    EXPECT_TRUE(alertTitles().empty()) << alertTitles().front();
    EXPECT_FALSE(browser->showsStopItem());
}

// Tab goes through the screen as it is laid out: the navigation bar's button, the top bar, the
// page's links, the bottom bar, and round again; Shift+Tab the other way. In full screen the
// bars are gone and the button that brings them back shows instead.
TEST_F(BrowserScreenTest, TabFollowsTheLayout) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("firstTime", "1"); // no instructions over the screen
    defaults.setString("firstTimeCloseToolbar", "1");
    openBrowser("/two");
    QWidget* window = browser->view()->widget()->window();
    window->activateWindow();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return QApplication::activeWindow() == window && !nav().isTransitioning(); }, kWait));
    auto* web = static_cast<QWebEngineView*>(browser->webView->widget());
    ASSERT_TRUE(runMainLoopUntil([&] { return web->focusProxy() != nullptr; }, kWait)); // the page shows
    browser->addressBar->widget()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(keyboardAt(), "Address");
    const std::vector<std::string> layout = {"Search",  "Reload",      "page #first", "page #second",
                                             "Back",    "Forward",     "Home",        "Set Home",
                                             "Actions", "Full Screen", "Menu",        "Address"};
    tabThrough(layout, false);
    std::vector<std::string> reversed(layout.rbegin() + 1, layout.rend());
    reversed.push_back("Address");
    tabThrough(reversed, true);

    browser->hideBars();
    ASSERT_EQ(keyboardAt(), "Show toolbars");
    tabThrough({"Menu", "page #first", "page #second", "Show toolbars"}, false);
    tabThrough({"page #second", "page #first", "Menu", "Show toolbars"}, true);
}

} // namespace
