#pragma once
// A web view on QtWebEngine: loads an address (file, http or https) and shows the page.
//
// requestedURL() is the last address asked for, whether or not the page has loaded yet (web
// engines load asynchronously, and on machines without a GPU the page may never paint); tests
// read it. goBack() returns to the page shown before.
//
// QtWebEngine needs Qt::AA_ShareOpenGLContexts before the QApplication exists; linking this
// library sets it (and, when the program runs as root, where Chromium's sandbox cannot start,
// sets QTWEBENGINE_DISABLE_SANDBOX=1 unless the environment already says otherwise) before
// main() runs. Main thread only.
#include "platform/ui/View.h"

#include <functional>
#include <string>

class QWebEngineView;

namespace platform::ui {

class WebView : public View {
public:
    WebView();

    // Loads an absolute address ("file:///...", "http://...").
    void loadRequest(const std::string& url);
    // Loads a local file through a file URL.
    void loadFile(const std::string& path);
    const std::string& requestedURL() const { return requestedURL_; }
    // The address the engine shows now (may lag behind requestedURL()).
    std::string currentURL() const;

    bool canGoBack() const;
    void goBack();

    // A clear background lets the views behind show through transparent pages.
    void setBackgroundClear(bool clear);
    bool isBackgroundClear() const { return backgroundClear_; }

    // Called with true/false when a page load ends.
    void setLoadFinishedHandler(std::function<void(bool ok)> handler) { loadFinished_ = std::move(handler); }

private:
    QWebEngineView* webView() const;
    std::string requestedURL_;
    bool backgroundClear_ = false;
    std::function<void(bool)> loadFinished_;
};

} // namespace platform::ui
