// The browser screen: its interface, start, bars, address and search fields.
#include "browser/WebViewController.h"

#include "browser/BrowserLinks.h"
#include "browser/BrowserSites.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLEscaping.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Reachability.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

#include <QEvent>
#include <QWidget>
#include <functional>

using namespace platform::ui;

namespace {

constexpr char kHomePageKey[] = "homePage";
constexpr char kFirstTimeKey[] = "firstTime";
constexpr char kFirstTimeCloseToolbarKey[] = "firstTimeCloseToolbar";
constexpr char kBarStatusKey[] = "barStatus";
constexpr char kInstructionsTitle[] = "Instructions (Shows Once)";

platform::UserDefaults& defaults() {
    return platform::UserDefaults::standard();
}

void showAlert(const std::string& title, const std::string& message) {
    AlertView::create(title, message, {}, "OK")->show();
}

void showToolbarInstructions() {
    showAlert(kInstructionsTitle, "Tapping on the bottom-right of the screen will open and close the toolbar.");
}

// Shows the full-screen hint on the first call only; the key's presence, whatever its value, marks
// the hint as shown.
void showFullScreenInstructionsOnce() {
    if (defaults().hasKey(kFirstTimeCloseToolbarKey))
        return;
    showAlert(kInstructionsTitle,
              "You have closed the toolbars and entered Full Screen Mode. To exit and show your toolbars "
              "again, just tap the same bottom-right corner.");
    defaults().setString(kFirstTimeCloseToolbarKey, "1");
}

void showOfflineAlert() {
    showAlert("Offline", "You need internet access to browse the web");
}

// The screen is built for the device's screen size; the area the navigation stack gives it may
// differ (its own bar takes a strip, the desktop may resize the window). The bottom bar, the corner
// button and the page follow the area's height, so the bottom bar always stays in view.
class HeightFollower : public QObject {
public:
    // Parented to root, so Qt deletes it with the root widget; lastHeight_ starts at the height
    // the screen was built for.
    HeightFollower(QWidget* root, std::function<void(double)> moveBy)
        : QObject(root), lastHeight_(root->height()), moveBy_(std::move(moveBy)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const int height = static_cast<QWidget*>(watched)->height();
            // Zero heights are ignored and lastHeight_ is kept, so a window that passes through
            // zero does not move the bars by its full height and back; a change from 800 to 756
            // passes -44 to moveBy_.
            if (height != lastHeight_ && height > 0) {
                moveBy_(double(height - lastHeight_));
                lastHeight_ = height;
            }
        }
        // Never consumes the event, so the resize still reaches the widget.
        return QObject::eventFilter(watched, event);
    }

private:
    int lastHeight_;
    std::function<void(double)> moveBy_;
};

} // namespace

// The probe request's delegate: its outcome is never looked at.
class WebViewController::Probe : public platform::URLConnectionDelegate {
public:
    void didReceiveResponse(platform::URLConnection&, const platform::URLResponse&) override {}
    void didReceiveData(platform::URLConnection&, const std::string&) override {}
    void didFailWithError(platform::URLConnection&, const std::string&) override {}
    void connectionDidFinishLoading(platform::URLConnection&) override {}
};

WebViewController::WebViewController() : probeDelegate_(std::make_unique<Probe>()) {}

// Any holder of a copy of alive_ reads false from here on; the handlers are cleared before
// stopLoading so that stopping calls nothing back into the screen being destroyed.
WebViewController::~WebViewController() {
    *alive_ = false;
    if (probe_)
        probe_->cancel();
    probe_.reset();
    if (webView) {
        webView->setShouldStartLoadHandler(nullptr);
        webView->setDidStartLoadHandler(nullptr);
        webView->setDidFinishLoadHandler(nullptr);
        webView->setDidFailLoadHandler(nullptr);
        webView->stopLoading();
    }
}

void WebViewController::loadView() {
    auto view = std::make_shared<View>();
    const Rect screen = mainScreenBounds();
    const double w = screen.width;
    const double h = screen.height;
    view->setFrame({0, 0, w, h});

    // The screen owns its views, so the views' handlers must not keep it alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // self() yields null once the screen is gone, and act wraps a member function into a callback
    // that then does nothing.
    auto self = [weak] { return std::static_pointer_cast<WebViewController>(weak.lock()); };
    auto act = [self](void (WebViewController::*method)()) {
        return [self, method] {
            if (auto s = self())
                ((*s).*method)();
        };
    };

    urlNavigationBar = std::make_shared<Toolbar>();
    urlNavigationBar->setFrame({0, 0, w, kBarHeight});
    addressBar = std::make_shared<TextField>();
    addressBar->setPlaceholder("Address");
    addressBar->setAccessibilityLabel("Address");
    googleBar = std::make_shared<TextField>();
    googleBar->setPlaceholder("Search");
    googleBar->setAccessibilityLabel("Search");
    urlNavigationBar->addView(addressBar, 3);
    urlNavigationBar->addView(googleBar, 2);
    // The stop item is made here but not added; the refresh item starts as the top bar's last
    // item, and setLastItem later swaps the two.
    refreshButton = std::make_shared<BarButtonItem>("Reload", [self] {
        if (auto s = self())
            s->webView->reload();
    });
    stopButton = std::make_shared<BarButtonItem>("Stop", act(&WebViewController::stopLoading));
    urlNavigationBar->addItem(refreshButton);
    view->addSubview(urlNavigationBar);

    // Added between the bars, so that Tab goes through the screen as it is laid out: the top
    // bar, the page, the bottom bar.
    webView = std::make_shared<WebView>();
    // The page starts between the bars, at y = 44 with height h - 88; justHideBars and showBars
    // then move it by one bar and resize it by two.
    webView->setFrame({0, kBarHeight, w, h - 2 * kBarHeight});
    webView->setAccessibilityLabel("Web page");
    view->addSubview(webView);

    activityIndicator = std::make_shared<ActivityIndicatorView>();
    // A strip 4 units high along the top edge of the page, right under the top bar.
    activityIndicator->setFrame({0, kBarHeight, w, 4});
    view->addSubview(activityIndicator);

    navToolbar = std::make_shared<Toolbar>();
    navToolbar->setFrame({0, h - kBarHeight, w, kBarHeight});
    navToolbar->addItem(std::make_shared<BarButtonItem>("Back", [self] {
        if (auto s = self())
            s->webView->goBack();
    }));
    navToolbar->addItem(std::make_shared<BarButtonItem>("Forward", [self] {
        if (auto s = self())
            s->webView->goForward();
    }));
    navToolbar->addItem(std::make_shared<BarButtonItem>("Home", act(&WebViewController::goToSavedHomePage)));
    navToolbar->addItem(std::make_shared<BarButtonItem>("Set Home", act(&WebViewController::makeHomePage)));
    navToolbar->addItem(std::make_shared<BarButtonItem>("Actions", act(&WebViewController::showActionSheet)));
    navToolbar->addItem(std::make_shared<BarButtonItem>("Full Screen", act(&WebViewController::hideBars)));
    view->addSubview(navToolbar);

    hiddenToolbar = std::make_shared<Button>();
    hiddenToolbar->setTitle("Bars");
    hiddenToolbar->setAccessibilityLabel("Show toolbars");
    hiddenToolbar->setFrame({w - kBarHeight, h - kBarHeight, kBarHeight, kBarHeight});
    hiddenToolbar->setAction(act(&WebViewController::showBars));
    // The corner button starts hidden, matching the bars that are shown when the screen is built.
    hiddenToolbar->setHidden(true);
    view->addSubview(hiddenToolbar);

    addressBar->setShouldReturnHandler([self](TextField&) {
        if (auto s = self())
            s->gotoAddress();
        return true;
    });
    googleBar->setShouldReturnHandler([self](TextField&) {
        if (auto s = self())
            s->gotoGoogle();
        return true;
    });
    webView->setShouldStartLoadHandler([self](const std::string& url, WebViewNavigationType type) {
        auto s = self();
        // Once the screen is gone, every load is refused.
        return s ? s->shouldStartLoadWithRequest(url, type) : false;
    });
    webView->setDidStartLoadHandler(act(&WebViewController::webViewDidStartLoad));
    webView->setDidFinishLoadHandler(act(&WebViewController::webViewDidFinishLoad));
    webView->setDidFailLoadHandler([self](const WebViewError& error) {
        if (auto s = self())
            s->didFailLoadWithError(error);
    });
    if (QWidget* root = view->widget()) {
        // Moves the bottom bar and corner button by the height change and grows or shrinks the
        // page by the same amount, keeping its top; from 800 to 756, the bottom bar moves up 44
        // and the page loses 44.
        auto* follower = new HeightFollower(root, [self](double dy) {
            auto s = self();
            if (!s)
                return;
            for (View* v : {static_cast<View*>(s->navToolbar.get()), static_cast<View*>(s->hiddenToolbar.get())}) {
                Rect f = v->frame();
                f.y += dy;
                v->setFrame(f);
            }
            s->moveWebView(0, dy);
        });
        root->installEventFilter(follower);
    }
    setView(view);
}

void WebViewController::viewDidLoad() {
    RemoteControlled::viewDidLoad();
    const auto homePage = defaults().objectForKey(kHomePageKey);
    // The first-time flag is read before it is written below, so only the very first start shows
    // the toolbar hint.
    const bool firstTime = !defaults().hasKey(kFirstTimeKey);
    setTitle(kTitle);
    if (firstTime) {
        showToolbarInstructions();
        defaults().setString(kFirstTimeKey, "1");
    }
    // A missing or empty saved home page falls back to the maker's page.
    addressBar->setText(homePage && !homePage->empty() ? *homePage : BrowserSites::makerPage());
    if (connectedToNetwork()) {
        gotoAddress();
        // Both branches hide the bars first; the bar status read below then shows them again
        // unless it is "Hide", so the page frame is moved a matching number of times.
        justHideBars();
    } else {
        activityIndicator->stopAnimating();
        justHideBars();
        showOfflineAlert();
        showRefreshItem();
    }
    const auto barStatus = defaults().objectForKey(kBarStatusKey);
    // No saved status counts as "Show", so a first start shows the bars.
    if (!barStatus || *barStatus == "Show")
        showBars();
}

bool WebViewController::connectedToNetwork() {
    const std::optional<unsigned> flags = reachabilityFlagsForAnyAddress();
    if (!flags) {
        platform::log("Error. Could not recover network reachability flags");
        return false;
    }
    // A fresh probe replaces one still under way; its answer is never read.
    if (probe_)
        probe_->cancel();
    platform::URLRequest probe("http://" + BrowserSites::searchHost() + "/m", 20);
    probe_ = platform::URLConnection::start(probe, probeDelegate_.get());
    const unsigned f = *flags;
    // True only when the probe could be started and the flags pass the mask tests: flags 2 pass
    // the first test, flags 1 pass the second, and flags 6 pass neither.
    return probe_ && (((f & 6u) == 2u) || (f & 1u) != 0);
}

// dy moves the page's top edge and dh changes its height, both relative to the current frame.
void WebViewController::moveWebView(double dy, double dh) {
    Rect frame = webView->frame();
    frame.y += dy;
    frame.height += dh;
    webView->setFrame(frame);
}

void WebViewController::justHideBars() {
    navToolbar->setHidden(true);
    urlNavigationBar->setHidden(true);
    hiddenToolbar->setHidden(false);
    // Moves the page up one bar and makes it taller by two: from y = 44, height h - 88 to y = 0,
    // height h. Nothing checks the current state, so hiding and showing must alternate, or the
    // page shifts by 44 each time.
    moveWebView(-kBarHeight, 2 * kBarHeight);
    fullScreen_ = true;
}

void WebViewController::hideBars() {
    justHideBars();
    // Only hideBars and showBars save the status; justHideBars, used at start, leaves the saved
    // choice as it was.
    defaults().setString(kBarStatusKey, "Hide");
    showFullScreenInstructionsOnce();
    hiddenToolbar->widget()->setFocus(); // the keyboard stays on the screen, on the way back
}

void WebViewController::showBars() {
    navToolbar->setHidden(false);
    urlNavigationBar->setHidden(false);
    hiddenToolbar->setHidden(true);
    moveWebView(kBarHeight, -2 * kBarHeight);
    fullScreen_ = false;
    defaults().setString(kBarStatusKey, "Show");
}

void WebViewController::gotoAddress() {
    std::string text = addressBar->text();
    const std::string scheme = BrowserLinks::parseAddress(text).scheme;
    if (scheme != "http" && scheme != "https") {
        text = "http://" + text;
        addressBar->setText(text);
    }
    webView->loadRequest(text);
    addressBar->resignFirstResponder();
}

void WebViewController::gotoGoogle() {
    const std::string text = googleBar->text();
    // "&", "#" and "+" would end or change the query: they are escaped too. Text that is not ASCII
    // is sent as UTF-8.
    std::optional<std::string> escaped = platform::percentEscapeLegalURL(text, "&#+");
    // The UTF-8 escape is the fallback for text the first escape cannot handle, with the same
    // extra characters escaped.
    if (!escaped)
        escaped = platform::percentEscapeUTF8(text, "", "&#+");
    // The query goes through gotoAddress, so the search address also shows in the address field
    // and loads like a typed one.
    addressBar->setText("http://" + BrowserSites::searchHost() + "/?q=" + *escaped);
    gotoAddress();
    googleBar->resignFirstResponder();
}

void WebViewController::makeHomePage() {
    // An empty field saves an empty home page, which goToSavedHomePage and viewDidLoad treat as
    // none.
    defaults().setString(kHomePageKey, addressBar->text());
}

void WebViewController::goToSavedHomePage() {
    const auto saved = defaults().objectForKey(kHomePageKey);
    // An empty saved page counts as none here too: the maker's page, not a bare "http://".
    addressBar->setText(saved && !saved->empty() ? *saved : BrowserSites::makerPage());
    gotoAddress();
}

void WebViewController::stopLoading() {
    webView->stopLoading();
    activityIndicator->stopAnimating();
    showRefreshItem();
}

void WebViewController::webViewDidStartLoad() {
    activityIndicator->startAnimating();
    showStopItem();
}

void WebViewController::setLastItem(const std::shared_ptr<BarButtonItem>& item) {
    // Both items are removed first, so the given item ends up last and alone of the two, which is
    // what showsStopItem reads.
    urlNavigationBar->removeItem(refreshButton);
    urlNavigationBar->removeItem(stopButton);
    urlNavigationBar->addItem(item);
}

void WebViewController::showRefreshItem() {
    setLastItem(refreshButton);
}

void WebViewController::showStopItem() {
    setLastItem(stopButton);
}

bool WebViewController::showsStopItem() const {
    const auto& items = urlNavigationBar->items();
    // An empty bar counts as not loading.
    return !items.empty() && items.back() == stopButton;
}
