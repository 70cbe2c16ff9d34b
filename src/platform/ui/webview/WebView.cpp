#include "platform/ui/webview/WebView.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>
#include <unistd.h>

namespace platform::ui {

namespace {

// Runs before main(): QtWebEngine reads both only when the application object is made.
const bool gWebEnginePrepared = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    return true;
}();

} // namespace

WebView::WebView() : View(new QWebEngineView) {
    (void)gWebEnginePrepared;
    QObject::connect(webView(), &QWebEngineView::loadFinished, [this](bool ok) {
        if (auto handler = loadFinished_)
            handler(ok);
    });
}

QWebEngineView* WebView::webView() const {
    return static_cast<QWebEngineView*>(widget());
}

void WebView::loadRequest(const std::string& url) {
    requestedURL_ = url;
    if (QWebEngineView* v = webView())
        v->load(QUrl(QString::fromStdString(url)));
}

void WebView::loadFile(const std::string& path) {
    loadRequest(QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString());
}

std::string WebView::currentURL() const {
    QWebEngineView* v = webView();
    return v ? v->url().toString().toStdString() : std::string();
}

bool WebView::canGoBack() const {
    QWebEngineView* v = webView();
    return v && v->history()->canGoBack();
}

void WebView::goBack() {
    if (QWebEngineView* v = webView())
        v->back();
}

void WebView::setBackgroundClear(bool clear) {
    backgroundClear_ = clear;
    if (QWebEngineView* v = webView())
        v->page()->setBackgroundColor(clear ? Qt::transparent : Qt::white);
}

} // namespace platform::ui
