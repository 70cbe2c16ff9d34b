#include "platform/ui/webview/WebView.h"
#include "platform/ui/webview/WebViewTapBridge.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/dialogs/PageDialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QScreen>
#include <QSurfaceFormat>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <utility>
#include <vector>
#include <cstdlib>
#include <unistd.h>

// Qt's global OpenGL context for sharing (QtGui exports both; Qt sets it at start-up when the
// application asks for shared contexts before it exists).
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace platform::ui {

namespace {

bool softwarePages() {
    return qgetenv("QT_QUICK_BACKEND") == "software";
}

// Pages are drawn by Qt Quick's software renderer and Chromium composites without a GPU, so a web
// view is painted into the window like any other widget. Qt's default (OpenGL) would switch the
// whole top-level window to OpenGL composition when the first web view enters it: Qt replaces
// the window's native window for that (anything holding its id loses it), and on a machine
// without a GPU every later repaint of the window, page or not, runs through the software
// OpenGL driver's threads. The environment can still choose otherwise (QT_QUICK_BACKEND).
//
// QtWebEngine's start-up code runs when the application object is made and creates Qt's global
// OpenGL context for sharing, unless one is set already. Creating it loads the OpenGL driver,
// which costs the menu a large part of its start, for a web engine that does not use it. So an
// uncreated context is set before main() runs; it is created by the first web view only when
// the environment asked for OpenGL rendering after all (prepareWebEngine). The sandbox and
// accessibility settings are read when the engine starts.
QOpenGLContext* gShareContext = nullptr;
const bool gWebEnginePrepared = [] {
    if (!qt_gl_global_share_context()) {
        gShareContext = new QOpenGLContext; // lives as long as the process, as Qt's own does
        qt_gl_set_global_share_context(gShareContext);
    }
    ::setenv("QT_QUICK_BACKEND", "software", 0);
    if (softwarePages()) {
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--disable-gpu"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
    }
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // On Linux the engine keeps a page's contents away from screen readers unless asked: the
    // page would read as one empty document, its links out of a screen reader's reach.
    ::setenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1", 0);
    return true;
}();

// With OpenGL rendering the engine's views and pages share their textures through the global
// context: it is made when the first web view is.
void prepareWebEngine() {
    if (softwarePages() || !gShareContext || gShareContext->isValid())
        return;
    // Made before the application object: it learns the screen and the format now.
    gShareContext->setScreen(QGuiApplication::primaryScreen());
    gShareContext->setFormat(QSurfaceFormat::defaultFormat());
    gShareContext->create(); // without OpenGL (offscreen) the engine renders without sharing
}

// Chromium's network error numbers that have a meaning of their own here.
constexpr int kNetAborted = -3;
constexpr int kNetTimedOut = -7;
constexpr int kNetConnectionTimedOut = -118;
constexpr int kNetDisallowedScheme = -301;
constexpr int kNetUnknownScheme = -302;
constexpr int kNetBlockedByClient = -20;

// A text with its tags taken out and blanks run together.
std::string withoutMarkup(const std::string& text) {
    QString plain = QString::fromStdString(text);
    plain.remove(QRegularExpression(QStringLiteral("<[^>]*>?")));
    return plain.simplified().toStdString();
}

WebViewNavigationType navigationTypeOf(int qtType) {
    switch (static_cast<QWebEnginePage::NavigationType>(qtType)) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return WebViewNavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return WebViewNavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return WebViewNavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload:
        return WebViewNavigationType::Reload;
    default:
        return WebViewNavigationType::Other;
    }
}

std::vector<QByteArray>& commandSchemes() {
    static std::vector<QByteArray> schemes;
    return schemes;
}

// A command address has nothing to show: a load of one that the handler let through ends here.
class CommandSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::UrlNotFound); }
};

// The engine starts loads of a registered scheme only when the profile has a handler for it.
void installCommandSchemeHandlers(QWebEngineProfile* profile) {
    for (const QByteArray& scheme : commandSchemes()) {
        if (!profile->urlSchemeHandler(scheme))
            profile->installUrlSchemeHandler(scheme, new CommandSchemeHandler(profile));
    }
}

} // namespace

// Held while one of the view's handlers runs. A handler may let go of the view's last owner (a
// page command that stops the stream releases the screen that holds this view): then the view
// is released on a later turn of the main loop, after the engine's callback has returned, not
// inside it.
class WebViewCallbackGuard {
public:
    explicit WebViewCallbackGuard(WebView* view) : keep_(view->weak_from_this().lock()) {}
    ~WebViewCallbackGuard() {
        if (keep_ && keep_.use_count() == 1)
            platform::dispatchMain([keep = std::move(keep_)] {});
    }
    WebViewCallbackGuard(const WebViewCallbackGuard&) = delete;
    WebViewCallbackGuard& operator=(const WebViewCallbackGuard&) = delete;

private:
    std::shared_ptr<View> keep_;
};

bool registerCommandScheme(const std::string& scheme) {
    // A command is the program's own: never an address for another application.
    Application::declareOwnScheme(scheme);
    if (QCoreApplication::instance())
        return false; // the engine reads its schemes once, when the application starts
    commandSchemes().push_back(QByteArray::fromStdString(scheme));
    QWebEngineUrlScheme command(QByteArray::fromStdString(scheme));
    command.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(command);
    return true;
}

// The page asks its view about every navigation and keeps new windows in the view.
class WebViewPage : public QWebEnginePage {
public:
    WebViewPage(WebView* owner, QObject* parent) : QWebEnginePage(parent), owner_(owner) {}
    void detach() { owner_ = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!owner_)
            return false;
        WebViewCallbackGuard guard(owner_);
        return owner_->decideNavigation(url.toString(QUrl::FullyEncoded).toStdString(), int(type), isMainFrame);
    }
    // Page dialogs are the view's (WebView::pageDialog), never Qt's own modal boxes, which a
    // page calling alert() in a loop would put up one after another for ever.
    void javaScriptAlert(const QUrl& origin, const QString& message) override {
        if (!owner_)
            return;
        WebViewCallbackGuard guard(owner_);
        owner_->pageDialog(int(PageDialog::Kind::Alert), origin, message, {}, nullptr);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override {
        // The engine asks "leave this page?" (a page's beforeunload) through here too, in its own
        // words; a page that may not ask any more must not keep the user from leaving.
        const bool leaving =
            message == QCoreApplication::translate("QWebEnginePage",
                                                   "Are you sure you want to leave this page? Changes "
                                                   "that you made may not be saved.");
        if (!owner_)
            return leaving;
        WebViewCallbackGuard guard(owner_);
        return owner_->pageDialog(int(PageDialog::Kind::Confirm), origin, message, {}, nullptr, leaving);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                          QString* result) override {
        if (!owner_)
            return false;
        WebViewCallbackGuard guard(owner_);
        return owner_->pageDialog(int(PageDialog::Kind::Prompt), origin, message, defaultValue, result);
    }
    // Pages' console lines are theirs (and the clean-up scripts' misses are expected): not logged.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
    // No second view: the opening is turned into a navigation of this page (newWindowRequested).
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    WebView* owner_;
};

// Runs in a world of its own on every page (the page's scripts cannot see it, call it or reach
// its channel) and hands each link the user taps to the program instead of following it. Only
// events the desktop delivered count (isTrusted: a script's click() or dispatchEvent() never
// is), and only when the page's own handlers left the default action alone. A link that stays
// in the document (a "#part" of this page), runs script ("javascript:"), downloads or loads in a
// frame of the page is left to the engine. Keyboard activation of a link is a trusted click too.
const char* const kTapScript = R"JS(
(function () {
    if (window.__corvaneTapsWatched) return;
    window.__corvaneTapsWatched = true;
    var bridge = null, waiting = [];
    function send(written, resolved) {
        if (bridge) bridge.tapped(written, resolved); else waiting.push([written, resolved]);
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.corvaneTaps;
        waiting.forEach(function (t) { bridge.tapped(t[0], t[1]); });
        waiting = [];
    });
    function watch(event) {
        if (!event.isTrusted || event.defaultPrevented || (event.button !== 0 && event.button !== 1)) return;
        var node = event.target;
        while (node && !(node.nodeType === 1 && (node.localName === 'a' || node.localName === 'area') &&
                         node.hasAttribute('href') && typeof node.href === 'string'))
            node = node.parentNode;
        if (!node || node.hasAttribute('download')) return;
        // A link aimed at a frame of the page loads there, as the page means it to.
        var target = (node.getAttribute('target') || '').toLowerCase();
        if (target && target !== '_self' && target !== '_top' && target !== '_parent' && target !== '_blank' &&
            window.frames[node.getAttribute('target')]) return;
        var resolved = node.href;
        if (/^javascript:/i.test(resolved)) return;
        var hash = resolved.indexOf('#');
        if (hash >= 0 && resolved.substring(0, hash) === location.href.split('#')[0]) return;
        event.preventDefault();
        send(node.getAttribute('href'), resolved);
    }
    window.addEventListener('click', watch, false);
    window.addEventListener('auxclick', watch, false);
})();
)JS";

// The focus a keyboard user moves through a page is drawn as the application's ring (a yellow
// band between dark edges, seen on light and dark pages), on every page, also on the many pages
// that hide the engine's own ring ("outline: none"). The ring lies outside the element (an
// outline and shadows), so that it takes no room from what it rings. Where the engine does not
// mark the keyboard's element as focused (it keeps ":focus" for a page it counts as in front),
// the element the Tab key reached is marked by the script itself.
const char* const kFocusRingScript = R"JS(
(function () {
    if (document.getElementById('corvane-focus-ring')) return;
    var style = document.createElement('style');
    style.id = 'corvane-focus-ring';
    style.textContent = ':focus-visible, [data-corvane-focus] { outline: 3px solid #ffd54a !important; ' +
        'outline-offset: 1px !important; box-shadow: 0 0 0 1px #101010, 0 0 0 5px #101010 !important; }';
    (document.head || document.documentElement).appendChild(style);
    var marked = null;
    function unmark() {
        if (marked) marked.removeAttribute('data-corvane-focus');
        marked = null;
    }
    document.addEventListener('keyup', function (event) {
        if (event.key !== 'Tab') return;
        unmark();
        var at = document.activeElement;
        if (at && at !== document.body && at !== document.documentElement) {
            at.setAttribute('data-corvane-focus', '');
            marked = at;
        }
    }, true);
    document.addEventListener('focusout', unmark, true);
    document.addEventListener('mousedown', unmark, true);
})();
)JS";

// The web channel's client, which the tap script speaks through.
QString webChannelClient() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The engine makes the widget that takes the keyboard when the page first shows: Tab reaches
// the page where the view stands among the screen's controls, not after every other one.
// The view itself is a stop of the window's Tab order too (Tab on it goes on into the page), and
// when the engine hands the keyboard to that new widget, Qt moves the view beside it, at the end
// of the window's order: Tab from the screen's last control would go back into the page rather
// than on to the controls before it. Setting the focus proxy again puts the view right in front
// of the placed widget.
class WebViewTabOrder : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished)
            if (auto* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType()) {
                auto* added = static_cast<QWidget*>(child);
                View::placeInTabOrder(added);
                if (auto* view = static_cast<QWidget*>(watched); view->focusProxy() == added)
                    view->setFocusProxy(added);
            }
        return QObject::eventFilter(watched, event);
    }
};

// Schemes whose addresses the engine writes in a standard form; for every other scheme the
// tapped link's own text is what the program reads (the engine's form of "rr://0123" would be
// a host, read back as a number in another base).
bool isStandardScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

namespace {
QWebEngineView* makeEngineView() {
    (void)gWebEnginePrepared;
    prepareWebEngine();
    return new QWebEngineView;
}
} // namespace

WebView::WebView() : View(makeEngineView()) {
    QWebEngineView* view = webView();
    // The page is ours, not a child of the view: the view must still exist when the page goes
    // (see the destructor).
    installCommandSchemeHandlers(QWebEngineProfile::defaultProfile());
    auto* page = new WebViewPage(this, nullptr);
    page_ = page;
    // The engine would hand an address it cannot show (smb:, itms-apps:, tel:) to the desktop by
    // itself once the navigation was allowed, past the program's own check; the program alone
    // decides what leaves it (Application::openURL), so the engine hands nothing over.
    page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // Pop-ups need the user's click, as in desktop browsers: a page that opens hundreds of
    // windows as it loads would otherwise keep the engine busy making windows for a minute, the
    // user's next address waiting behind them.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    view->setPage(page);
    view->installEventFilter(new WebViewTabOrder(view));

    // Taps on links come through a channel of their own (kTapScript).
    auto* bridge = new WebViewTapBridge(
        [this](const QString& written, const QString& resolved) {
            linkTapped(written.toStdString(), resolved.toStdString());
        },
        page);
    tapBridge_ = bridge;
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("corvaneTaps"), bridge);
    page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    QWebEngineScript taps;
    taps.setName(QStringLiteral("corvane-taps"));
    taps.setWorldId(QWebEngineScript::ApplicationWorld);
    taps.setInjectionPoint(QWebEngineScript::DocumentCreation);
    taps.setRunsOnSubFrames(false);
    taps.setSourceCode(webChannelClient() + QString::fromUtf8(kTapScript));
    page->scripts().insert(taps);
    QWebEngineScript ring;
    ring.setName(QStringLiteral("corvane-focus-ring"));
    ring.setWorldId(QWebEngineScript::ApplicationWorld);
    ring.setInjectionPoint(QWebEngineScript::DocumentReady);
    ring.setRunsOnSubFrames(true);
    ring.setSourceCode(QString::fromUtf8(kFocusRingScript));
    page->scripts().insert(ring);

    loadTimer_ = std::make_unique<QTimer>();
    loadTimer_->setSingleShot(true);
    QObject::connect(loadTimer_.get(), &QTimer::timeout, connections_.get(), [this] {
        WebViewCallbackGuard guard(this);
        timedOut();
    });

    QObject::connect(view, &QWebEngineView::loadFinished, connections_.get(), [this](bool ok) {
        WebViewCallbackGuard guard(this);
        if (auto handler = loadFinished_)
            handler(ok);
    });
    QObject::connect(page, &QWebEnginePage::loadingChanged, connections_.get(), [this](const QWebEngineLoadingInfo& info) {
        WebViewCallbackGuard guard(this);
        int status = int(info.status());
        // An HTTP error answered with a page of the server's own ("Not here") is a page that
        // arrived and is shown: a finished load, whatever its status. Only when the engine shows
        // its own error page in its place (the server sent nothing to show) did the load fail.
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
            info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && !info.isErrorPage())
            status = int(QWebEngineLoadingInfo::LoadSucceededStatus);
        loadingChanged(status, int(info.errorDomain()), info.errorCode(), info.errorString().toStdString(),
                       info.url().toString().toStdString());
    });
    QObject::connect(page, &QWebEnginePage::newWindowRequested, connections_.get(), [this](QWebEngineNewWindowRequest& request) {
        WebViewCallbackGuard guard(this);
        const QUrl url = request.requestedUrl();
        if (url.isEmpty() || url.scheme() == QLatin1String("about"))
            return;
        // While a load is under way (one the program asked for, or a new window followed
        // before), the page's new windows are dropped: a page that opens hundreds of windows,
        // each page of which opens hundreds more, would otherwise replace every load with the
        // next, the user's typed addresses included, and the view would never stop loading.
        if (loading_ || !pendingLoad_.empty())
            return;
        // A "_blank" link the user taps comes as a tap (kTapScript); a window opened here is a
        // page script's (window.open), whatever the user clicked to make it run.
        const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
        if (shouldStartLoad_ && !shouldStartLoad_(address, WebViewNavigationType::Other))
            return;
        decidedURL_ = address;
        load(address);
    });
}

WebView::~WebView() {
    *alive_ = false;
    connections_.reset(); // ends exactly our own connections, not the engine's
    loadTimer_.reset();
    if (tapBridge_)
        tapBridge_->detach();
    if (page_) {
        page_->detach();
        delete page_.data();
    }
}

QWebEngineView* WebView::webView() const {
    return static_cast<QWebEngineView*>(widget());
}

namespace {

bool sameAddress(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && QUrl(QString::fromStdString(a)) == QUrl(QString::fromStdString(b));
}

} // namespace

bool WebView::decideNavigation(const std::string& url, int qtType, bool isMainFrame) {
    // Frames inside a page (ads, embedded players) load as the page wants.
    if (!isMainFrame)
        return true;
    // The engine calls a script's change of location a link click too; a link the user taps
    // never arrives here (kTapScript takes it over), so no navigation here is one.
    WebViewNavigationType type = navigationTypeOf(qtType);
    if (type == WebViewNavigationType::LinkClicked)
        type = WebViewNavigationType::Other;
    if (!decidedURL_.empty() && decidedURL_ == url) {
        decidedURL_.clear();
        return true;
    }
    decidedURL_.clear();
    if (!shouldStartLoad_)
        return true;
    const bool start = shouldStartLoad_(url, type);
    if (!start) {
        rejectedURL_ = url;
        keepPageFocusAfterRefusal();
    }
    else if (!sameAddress(url, pendingLoad_))
        pendingLoad_.clear(); // a navigation of the page's own, let through, goes in its place
    return start;
}

// A page that sends itself to an address turned down here (a command of the program's own,
// such as the timer page's "sleep://") loses the engine's focus though the keyboard stays on
// the view: its focused control no longer shows the ring, and once the keyboard leaves the view
// the page's idea of its focus and the window's are the wrong way round (the page then rings a
// control while the window's focus is elsewhere). The page is given its focus back.
void WebView::keepPageFocusAfterRefusal() {
    QWebEngineView* v = webView();
    if (!v)
        return;
    std::weak_ptr<bool> alive = alive_;
    // Asked in the program's own world, where a page's scripts cannot answer in its place; the
    // answer comes after the engine has acted on the turned-down navigation.
    v->page()->runJavaScript(QStringLiteral("document.hasFocus()"), QWebEngineScript::ApplicationWorld,
                             [this, alive](const QVariant& focused) {
                                 if (alive.expired() || !focused.isValid() || focused.toBool())
                                     return;
                                 QWebEngineView* view = webView();
                                 QWidget* proxy = view ? view->focusProxy() : nullptr;
                                 if (!proxy || !proxy->hasFocus() || !proxy->isActiveWindow())
                                     return;
                                 // The engine is told of a focus change that the window never
                                 // made: the window's focus, and what screen readers hear of it,
                                 // stay as they are.
                                 QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
                                 QCoreApplication::sendEvent(proxy, &out);
                                 QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
                                 QCoreApplication::sendEvent(proxy, &in);
                             });
}

void WebView::linkTapped(const std::string& written, const std::string& resolved) {
    const QUrl resolvedURL(QString::fromStdString(resolved));
    const QString scheme = resolvedURL.scheme().toLower();
    std::string address = resolvedURL.toString(QUrl::FullyEncoded).toStdString();
    if (!isStandardScheme(scheme)) {
        // As written, without the blanks around it that the engine drops too.
        const QString text = QString::fromStdString(written).trimmed();
        if (text.startsWith(resolvedURL.scheme() + QLatin1Char(':')))
            address = text.toStdString();
        else
            address = resolved;
    }
    if (shouldStartLoad_ && !shouldStartLoad_(address, WebViewNavigationType::LinkClicked))
        return;
    // Allowed: followed in this view, as the link would have been.
    decidedURL_ = resolvedURL.toString(QUrl::FullyEncoded).toStdString();
    loadRequest(resolved);
}

void WebView::loadingChanged(int status, int errorDomain, int errorCode, const std::string& errorString,
                             const std::string& url) {
    switch (static_cast<QWebEngineLoadingInfo::LoadStatus>(status)) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        loading_ = true;
        timedOut_ = false;
        if (requestTimeout_ > 0)
            loadTimer_->start(int(requestTimeout_ * 1000));
        if (auto handler = didStartLoad_)
            handler();
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        loading_ = false;
        loadTimer_->stop();
        if (sameAddress(url, pendingLoad_))
            pendingLoad_.clear();
        if (auto handler = didFinishLoad_)
            handler();
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus: {
        loading_ = false;
        loadTimer_->stop();
        if (sameAddress(url, pendingLoad_)) {
            pendingLoad_.clear();
        } else if (sameAddress(url, rejectedURL_) && !pendingLoad_.empty()) {
            // A navigation we turned down ended while the load asked for had not ended. When
            // the page shown is still not that load's, the engine dropped the load in favour of
            // the turned-down one (a page's "on load" command racing with the next page): it is
            // asked for again, once, or the view would stay on the old page.
            rejectedURL_.clear();
            const std::string again = std::exchange(pendingLoad_, std::string());
            if (!sameAddress(currentURL(), again)) {
                if (QWebEngineView* v = webView())
                    v->load(QUrl(QString::fromStdString(again)));
                return;
            }
        }
        WebViewError error;
        error.url = url;
        const bool stopped = status == QWebEngineLoadingInfo::LoadStoppedStatus;
        if (timedOut_) {
            error.code = kErrorTimedOut;
        } else if (stopped || errorCode == kNetAborted) {
            error.code = kErrorCancelled;
        } else if (errorCode == kNetTimedOut || errorCode == kNetConnectionTimedOut) {
            error.code = kErrorTimedOut;
        } else if (errorCode == kNetUnknownScheme || errorCode == kNetDisallowedScheme) {
            error.code = kErrorCannotShowURL;
        } else if (errorCode == kNetBlockedByClient) {
            error.code = kErrorFrameLoadInterrupted;
        } else {
            // Other errors keep the engine's own number, which is negative for network
            // errors and the status for HTTP answers; neither meets the codes above.
            error.code = errorDomain == QWebEngineLoadingInfo::HttpStatusCodeDomain ? 10000 + errorCode
                                                                                      : errorCode;
        }
        timedOut_ = false;
        switch (error.code) {
        case kErrorTimedOut:
            error.localizedDescription = "The request timed out.";
            break;
        case kErrorCancelled:
            error.localizedDescription = "The load was cancelled.";
            break;
        default:
            error.localizedDescription = "The page could not be loaded.";
            break;
        }
        QUrl parsed(QString::fromStdString(url));
        // The engine's text for an HTTP error is a fragment of its own error page's markup
        // ("<strong jscontent=...>"): the reason is said in words instead, and any other text
        // loses whatever tags it has.
        if (errorDomain == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            error.localizedFailureReason = "The server answered with HTTP status " + std::to_string(errorCode) + ".";
        else
            error.localizedFailureReason = withoutMarkup(errorString);
        if (!parsed.host().isEmpty())
            error.localizedFailureReason +=
                (error.localizedFailureReason.empty() ? "" : " ") + std::string("(") +
                parsed.host().toStdString() + ")";
        if (auto handler = didFailLoad_)
            handler(error);
        return;
    }
    }
}

void WebView::timedOut() {
    if (!loading_)
        return;
    timedOut_ = true;
    if (QWebEngineView* v = webView())
        v->stop();
}

bool WebView::pageDialog(int kind, const QUrl& origin, const QString& message, const QString& defaultText,
                         QString* result, bool leaving) {
    QWebEngineView* v = webView();
    // Answered at once, without a dialog: a page the user stopped, a second dialog while one is
    // up (never two stacked), a page that is not on show. Declined, except a question to leave.
    if (dialogsStopped_ || PageDialog::isShowing() || !v || !v->isVisible())
        return leaving;
    PageDialog::Request request;
    request.kind = static_cast<PageDialog::Kind>(kind);
    request.site = origin.host().isEmpty() ? origin.scheme().toStdString() : origin.host().toStdString();
    request.message = message.toStdString();
    request.defaultText = defaultText.toStdString();
    const auto now = std::chrono::steady_clock::now();
    request.offerStop =
        lastDialogEnded_ && now - *lastDialogEnded_ < std::chrono::duration<double>(dialogRepeatWindow_);
    // Also when the owner lets the view go meanwhile (the caller holds it for the time being).
    std::weak_ptr<View> self = weak_from_this();
    const PageDialog::Answer answer = PageDialog::ask(v, request, [self] { return self.use_count() > 1; });
    lastDialogEnded_ = std::chrono::steady_clock::now();
    if (answer.stop)
        dialogsStopped_ = true;
    if (answer.accepted && result)
        *result = QString::fromStdString(answer.text);
    return answer.accepted;
}

void WebView::setRequestTimeout(double seconds) {
    requestTimeout_ = seconds;
}

void WebView::loadRequest(const std::string& url) {
    dialogsStopped_ = false; // the user goes elsewhere: the next page may speak again
    load(url);
}

void WebView::load(const std::string& url) {
    requestedURL_ = url;
    pendingLoad_ = url;
    rejectedURL_.clear();
    if (QWebEngineView* v = webView())
        v->load(QUrl(QString::fromStdString(url)));
}

void WebView::loadFile(const std::string& path) {
    loadRequest(QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString());
}

std::string WebView::currentURL() const {
    QWebEngineView* v = webView();
    return v ? v->url().toString(QUrl::FullyEncoded).toStdString() : std::string();
}

bool WebView::canGoBack() const {
    QWebEngineView* v = webView();
    return v && v->history()->canGoBack();
}

void WebView::goBack() {
    pendingLoad_.clear(); // the app's own next step replaces the load it asked for
    dialogsStopped_ = false;
    if (QWebEngineView* v = webView())
        v->back();
}

bool WebView::canGoForward() const {
    QWebEngineView* v = webView();
    return v && v->history()->canGoForward();
}

void WebView::goForward() {
    pendingLoad_.clear(); // the app's own next step replaces the load it asked for
    dialogsStopped_ = false;
    if (QWebEngineView* v = webView())
        v->forward();
}

void WebView::reload() {
    pendingLoad_.clear(); // the app's own next step replaces the load it asked for
    dialogsStopped_ = false;
    if (QWebEngineView* v = webView())
        v->reload();
}

void WebView::stopLoading() {
    pendingLoad_.clear(); // the app's own next step replaces the load it asked for
    if (QWebEngineView* v = webView())
        v->stop();
}

void WebView::evaluateJavaScript(const std::string& script, std::function<void(const std::string&)> done) {
    QWebEngineView* v = webView();
    if (!v)
        return;
    std::weak_ptr<bool> alive = alive_;
    v->page()->runJavaScript(QString::fromStdString(script), 0, [this, alive, done](const QVariant& result) {
        if (!done || alive.expired())
            return;
        WebViewCallbackGuard guard(this);
        done(result.isValid() ? result.toString().toStdString() : std::string());
    });
}

void WebView::setBackgroundClear(bool clear) {
    backgroundClear_ = clear;
    if (QWebEngineView* v = webView())
        v->page()->setBackgroundColor(clear ? Qt::transparent : Qt::white);
}

void WebView::setMediaPlaybackRequiresUserAction(bool required) {
    if (page_)
        page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, required);
}

bool WebView::mediaPlaybackRequiresUserAction() const {
    return !page_ || page_->settings()->testAttribute(QWebEngineSettings::PlaybackRequiresUserGesture);
}

} // namespace platform::ui
