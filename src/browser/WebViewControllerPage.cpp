// The browser screen: which navigations go ahead, what a tapped link does, load failures and the
// page clean-up after every finished load.
#include "browser/BrowserLinks.h"
#include "browser/PageCleanup.h"
#include "browser/WebViewController.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "player/FeedViewController.h"

using namespace platform::ui;

namespace {

// Stream links ("vazor") and desktop-browser links ("safari") are the browser's own schemes: it
// acts on them itself and never hands them to the desktop as they stand.
const bool gOwnSchemesDeclared = [] {
    for (const char* scheme : {"vazor", "safari"})
        Application::declareOwnScheme(scheme);
    return true;
}();

} // namespace

bool WebViewController::shouldStartLoadWithRequest(const std::string& url, WebViewNavigationType navigationType) {
    (void)gOwnSchemesDeclared;
    if (navigationType != WebViewNavigationType::LinkClicked) {
        // A page's own navigation is what a server sent: a store address it names is not handed
        // to the desktop (only a link the user clicks may leave the program in another scheme).
        // The view goes ahead, and fails to show it.
        if (BrowserLinks::parseAddress(url).scheme == "itms-apps")
            platform::logLine("browser: a page's own store address is not handed to the desktop");
        return true;
    }
    const BrowserLinks::TapDecision decision = BrowserLinks::decideTappedLink(url);
    switch (decision.action) {
    case BrowserLinks::TapAction::OpenPlayer:
        openFeedFromLink(url);
        break;
    case BrowserLinks::TapAction::LoadInBrowser:
        addressBar->setText(url);
        gotoAddress();
        break;
    case BrowserLinks::TapAction::MailPage:
        mailPageLink();
        break;
    case BrowserLinks::TapAction::OpenInBrowser:
    case BrowserLinks::TapAction::HandToDesktop:
        if (Application* app = Application::shared())
            app->openURL(decision.desktopAddress, URLOrigin::PageClick);
        break;
    case BrowserLinks::TapAction::Refuse:
        break;
    }
    return false;
}

void WebViewController::openFeedFromLink(const std::string& url) {
    auto player = std::make_shared<FeedViewController>();
    player->setFeed(BrowserLinks::feedFromStreamLink(url));
    if (NavigationController* nav = navigationController())
        nav->pushViewController(player, true);
}

void WebViewController::mailPageLink() {
    if (Application* app = Application::shared())
        app->openURL(BrowserLinks::pageSharingMailAddress(addressBar->text()), URLOrigin::Mail);
}

void WebViewController::didFailLoadWithError(const WebViewError& error) {
    activityIndicator->stopAnimating();
    showRefreshItem();
    switch (error.code) {
    case WebView::kErrorCannotShowURL:
    case WebView::kErrorFrameLoadInterrupted:
    case 204: // a plug-in took the load over
    case WebView::kErrorCancelled:
        break;
    case WebView::kErrorTimedOut:
        // Asked again until it loads, the user stops it, another load replaces it or the
        // screen goes.
        if (!error.url.empty())
            webView->loadRequest(error.url);
        else
            webView->reload();
        break;
    default:
        AlertView::create(error.localizedDescription, error.localizedFailureReason, {}, "OK")->show();
        break;
    }
}

void WebViewController::webViewDidFinishLoad() {
    activityIndicator->stopAnimating();
    showRefreshItem();
    for (const std::string& script : PageCleanup::linkScripts())
        webView->evaluateJavaScript(script);
    const std::string address = webView->currentURL();
    const std::string host = BrowserLinks::parseAddress(address).host;
    std::weak_ptr<bool> alive = alive_;
    auto finish = [this, alive, host, address](bool marginIsZero) {
        if (alive.expired())
            return;
        for (const std::string& script : PageCleanup::siteScripts(host, address, marginIsZero))
            webView->evaluateJavaScript(script);
        addressBar->setText(address);
    };
    if (PageCleanup::needsBodyMarginCheck(host))
        webView->evaluateJavaScript(PageCleanup::bodyMarginScript(),
                                    [finish](const std::string& margin) { finish(margin == "0px"); });
    else
        finish(false);
}
