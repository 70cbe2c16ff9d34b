#pragma once
// A web view on QtWebEngine: loads an address (file, http or https) and shows the page.
//
// requestedURL() is the last address asked for, whether or not the page has loaded yet (web
// engines load asynchronously, and on machines without a GPU the page may never paint); tests
// read it. goBack() returns to the page shown before.
//
// Delegate-style handlers (all optional, all called on the main thread):
//   shouldStartLoad(url, type)  asked before every navigation of the main frame, also the
//                               loads the program starts itself; false cancels it. `type` is
//                               LinkClicked only for a link the user activated with the mouse
//                               or the keyboard (told by the desktop's own input event, see
//                               WebViewTapBridge.h); `url` is then the link's address as the
//                               page wrote it when it names a scheme other than http, https or
//                               file (so "rr://0123" stays as written), else the resolved
//                               address. Allowed, the link loads in this view. Every navigation
//                               a page script starts (also from a click handler, also
//                               window.open), redirects and typed loads are Other.
//   didStartLoad()              a main-frame load began.
//   didFinishLoad()             it ended with the page shown.
//   didFailLoad(error)          it failed, was stopped or timed out (codes below).
// Pages that open a new window (a "_blank" link, window.open) stay in this view: the new
// window's address is asked of shouldStartLoad (a "_blank" link the user tapped as a
// LinkClicked, window.open as Other) and, when allowed, loaded here. No second view or window
// is ever made. The engine never hands an address it cannot show to the desktop by itself.
// A script opens a window only from the user's click (a pop-up without one is blocked, as
// desktop browsers block it), and never while a load is under way: the load goes on.
//
// Page dialogs (alert, confirm, prompt, the engine's "leave this page?") are PageDialog's: one
// at a time, modal to the window only, naming the site. From the second dialog that follows the
// last one within dialogRepeatWindow() seconds (default 5), the user may stop the view's pages
// from showing more: they are then answered at once (declined; a question to leave lets the
// user go) until the program loads another address in the view (loadRequest, back, forward,
// reload). A dialog asked for while another is up, or by a page that is not on show, is answered
// at once too.
//
// A load that has not finished after requestTimeout() seconds (default 60) is stopped and
// reported as kErrorTimedOut.
//
// Pages are rendered in software (Qt Quick's software renderer, Chromium without a GPU) unless
// the environment names another QT_QUICK_BACKEND: a web view then paints into the window as any
// widget does, the window keeps its raster composition and its one native window, and a view
// that stands still costs nothing. Linking this library sets that up before main() runs; it also
// sets QTWEBENGINE_DISABLE_SANDBOX=1 when the program runs as root, where
// Chromium's sandbox cannot start, and QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY=1, so that screen
// readers read the pages, unless the environment already says otherwise. Main thread only.
#include "platform/ui/View.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWebEngineView;
class QObject;
class QString;
class QTimer;
class QUrl;

namespace platform::ui {

class WebViewPage;
class WebViewTapBridge;

enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted,
    BackForward,
    Reload,
    FormResubmitted,
    Other,
};

struct WebViewError {
    int code = 0;
    std::string localizedDescription;   // short: what went wrong
    std::string localizedFailureReason; // longer: why, when known
    std::string url;
};

// Makes a private scheme that pages use to talk to the program (such as "sleep://") known to
// the engine, so that its loads reach the should-start-load handler like any other, also when
// a page script starts them (the engine never asks about a navigation to a scheme it does not
// know: it just fails it). A load of such a scheme that the handler lets through fails in the
// view. The scheme is the program's own from then on (Application::declareOwnScheme): never
// handed to the desktop. Call it before the application object exists: a static initialiser of
// the screen that answers the scheme does. Answers whether the scheme was registered.
bool registerCommandScheme(const std::string& scheme);

class WebView : public View {
public:
    // Error codes of didFailLoad.
    static constexpr int kErrorCannotShowURL = 101;        // no engine can show the address
    static constexpr int kErrorFrameLoadInterrupted = 102; // the navigation was refused
    static constexpr int kErrorCancelled = -999;           // stopped, or replaced by another load
    static constexpr int kErrorTimedOut = -1001;           // no answer within requestTimeout()

    WebView();
    ~WebView() override;

    // Loads an absolute address ("file:///...", "http://...").
    void loadRequest(const std::string& url);
    // Loads a local file through a file URL.
    void loadFile(const std::string& path);
    const std::string& requestedURL() const { return requestedURL_; }
    // The address the engine shows now (may lag behind requestedURL()), percent-encoded as it
    // travels.
    std::string currentURL() const;

    bool canGoBack() const;
    void goBack();
    bool canGoForward() const;
    void goForward();
    void reload();
    void stopLoading();
    bool isLoading() const { return loading_; }

    // A clear background lets the views behind show through transparent pages.
    void setBackgroundClear(bool clear);
    bool isBackgroundClear() const { return backgroundClear_; }

    // Whether audio and video wait for the user's gesture before they play (default true); a
    // view that is there only to play a sound file turns it off.
    void setMediaPlaybackRequiresUserAction(bool required);
    bool mediaPlaybackRequiresUserAction() const;

    // Called with true/false when a page load ends.
    void setLoadFinishedHandler(std::function<void(bool ok)> handler) { loadFinished_ = std::move(handler); }

    void setShouldStartLoadHandler(std::function<bool(const std::string& url, WebViewNavigationType type)> h) {
        shouldStartLoad_ = std::move(h);
    }
    void setDidStartLoadHandler(std::function<void()> h) { didStartLoad_ = std::move(h); }
    void setDidFinishLoadHandler(std::function<void()> h) { didFinishLoad_ = std::move(h); }
    void setDidFailLoadHandler(std::function<void(const WebViewError&)> h) { didFailLoad_ = std::move(h); }

    // Runs a script in the page's main world. Scripts run one at a time in the order given,
    // each on its own: one that throws does not stop the next. `done` (optional) gets the
    // result as text (empty for undefined or a thrown error).
    void evaluateJavaScript(const std::string& script, std::function<void(const std::string&)> done = {});

    double requestTimeout() const { return requestTimeout_; }
    void setRequestTimeout(double seconds);

    static constexpr double kDialogRepeatSeconds = 5.0;
    double dialogRepeatWindow() const { return dialogRepeatWindow_; }
    void setDialogRepeatWindow(double seconds) { dialogRepeatWindow_ = seconds; }
    // True once the user stopped the pages' dialogs, until the program's next load.
    bool dialogsStopped() const { return dialogsStopped_; }

private:
    friend class WebViewPage;
    QWebEngineView* webView() const;
    bool decideNavigation(const std::string& url, int qtType, bool isMainFrame);
    void keepPageFocusAfterRefusal();
    void linkTapped(const std::string& written, const std::string& resolved);
    void loadingChanged(int status, int errorDomain, int errorCode, const std::string& errorString,
                        const std::string& url);
    void timedOut();
    // A load of the view's own (a new window followed): the dialogs stay as the user left them.
    void load(const std::string& url);
    // Runs a page's dialog (kind: PageDialog::Kind); answers whether it was accepted.
    bool pageDialog(int kind, const QUrl& origin, const QString& message, const QString& defaultText,
                    QString* result, bool leaving = false);

    std::string requestedURL_;
    // The load asked for with loadRequest() until it ends, and the last main-frame navigation
    // the handler turned down: a page script's command navigation that the engine started in
    // place of the asked-for load takes that load with it when it is turned down.
    std::string pendingLoad_;
    std::string rejectedURL_;
    bool backgroundClear_ = false;
    bool loading_ = false;
    bool timedOut_ = false;
    std::string decidedURL_; // a new window's address, already allowed
    double requestTimeout_ = 60.0;
    double dialogRepeatWindow_ = kDialogRepeatSeconds;
    bool dialogsStopped_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastDialogEnded_;
    std::unique_ptr<QTimer> loadTimer_; // ours: the widget may go before this object
    QPointer<WebViewPage> page_;  // owned; deleted before the view
    QPointer<WebViewTapBridge> tapBridge_; // the page's child
    std::function<void(bool)> loadFinished_;
    std::function<bool(const std::string&, WebViewNavigationType)> shouldStartLoad_;
    std::function<void()> didStartLoad_;
    std::function<void()> didFinishLoad_;
    std::function<void(const WebViewError&)> didFailLoad_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Context of every connection this object makes to the engine's signals.
    std::unique_ptr<QObject> connections_ = std::make_unique<QObject>();
};

} // namespace platform::ui
