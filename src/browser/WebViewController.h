#pragma once
// The in-app web browser: one screen with a web view between a top bar (address field, search
// field and the refresh/stop item, last) and a bottom bar (back, forward, home, make-home, the
// action menu and full-screen), and a small button in the bottom-right corner that shows in
// full-screen mode only.
//
// Link handling: a link the user clicks is never loaded by the web view itself. Stream and
// playlist links (".pls", ".m3u", the "vazor" scheme, the always-stream host; never on the
// weather service's hosts) open the player on a feed made from the link; other web links load
// through the address field; "mailto" links open the page-sharing mail about the page on show;
// "safari" links open in the desktop's web browser; other schemes go to the desktop (as an
// argument, never through a shell) once the user has said yes to the question that names the
// scheme, except local content ("file", "data", ...) and the program's own command schemes
// ("rr", "sleep", ...), which stay (Application::openURL decides). Every other navigation goes
// ahead. After each finished load the page is cleaned by page scripts (PageCleanup.h) and the
// address field shows the page's address; a page that arrived is a finished load whatever its
// HTTP status (a server's own "not found" page is shown, without an alert).
//
// Settings ("user defaults"): "homePage", "firstTime", "firstTimeCloseToolbar", "barStatus"
// ("Show"/"Hide"), "firstTimeShare"; the addresses of BrowserSites.h.
//
// Lifetime: the screen owns its web view; leaving it (the screen is released when it is popped)
// stops the page and the probe request. Remote controls are forwarded like on every list screen.
// Main thread only.
#include "directory/RemoteControlForwarding.h"
#include "platform/foundation/URLConnectionDelegate.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/dialogs/ActionSheet.h"
#include "platform/ui/webview/WebView.h"

#include <memory>
#include <string>

namespace platform {
class URLConnection;
}
namespace platform::ui {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class TextField;
class Toolbar;
} // namespace platform::ui

class WebViewController : public RemoteControlled<platform::ui::ViewController>,
                          public platform::ui::ActionSheetDelegate {
public:
    static constexpr const char* kTitle = "Web Browser";
    static constexpr int kActionSheetTag = 1;
    static constexpr double kBarHeight = 44;

    WebViewController();
    ~WebViewController() override;

    // Outlets (made by loadView, the screen's interface).
    std::shared_ptr<platform::ui::WebView> webView;
    std::shared_ptr<platform::ui::TextField> addressBar;
    std::shared_ptr<platform::ui::TextField> googleBar;
    std::shared_ptr<platform::ui::ActivityIndicatorView> activityIndicator;
    std::shared_ptr<platform::ui::Toolbar> urlNavigationBar;
    std::shared_ptr<platform::ui::Toolbar> navToolbar;
    std::shared_ptr<platform::ui::Button> hiddenToolbar;
    std::shared_ptr<platform::ui::BarButtonItem> refreshButton;
    std::shared_ptr<platform::ui::BarButtonItem> stopButton;

    void loadView() override;
    void viewDidLoad() override;

    bool connectedToNetwork();
    void justHideBars();
    void hideBars();
    void showBars();
    void gotoAddress();
    void gotoGoogle();
    void makeHomePage();
    void goToSavedHomePage();
    void stopLoading();
    void showActionSheet();

    // Web-view callbacks.
    bool shouldStartLoadWithRequest(const std::string& url, platform::ui::WebViewNavigationType navigationType);
    void webViewDidStartLoad();
    void webViewDidFinishLoad();
    void didFailLoadWithError(const platform::ui::WebViewError& error);

    // Action sheet.
    void clickedButtonAtIndex(platform::ui::ActionSheet& actionSheet, int buttonIndex) override;
    void downloadImageHigh();
    void imageSavedToPhotosAlbum(const std::string& savedPath, const std::string& error);

    // The last item of the top bar is the stop item while a page loads, else the refresh item.
    bool showsStopItem() const;
    bool isFullScreen() const { return fullScreen_; }
    // True while a save-as-photo download runs.
    bool isDownloading() const { return downloading_; }

private:
    void showRefreshItem();
    void showStopItem();
    void setLastItem(const std::shared_ptr<platform::ui::BarButtonItem>& item);
    void moveWebView(double dy, double dh);
    void openFeedFromLink(const std::string& url);
    void mailPageLink();

    class Probe;
    std::unique_ptr<Probe> probeDelegate_;
    std::shared_ptr<platform::URLConnection> probe_; // dropped before its delegate
    bool fullScreen_ = false;
    bool downloading_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
