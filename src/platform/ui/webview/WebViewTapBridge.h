#pragma once
// The road by which a page's web view learns that the user tapped a link: a script in a world
// of its own (which the page's scripts cannot see or reach) watches for clicks that the desktop
// delivered (trusted events, never a script's click()), takes the link's navigation over and
// tells this object over a web channel that exists only in that world. Nothing a page script
// does can come down this road, whatever the user clicked before. Main thread only.
#include <QObject>
#include <QString>
#include <functional>

namespace platform::ui {

class WebViewTapBridge : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& written, const QString& resolved)>;
    explicit WebViewTapBridge(Handler handler, QObject* parent = nullptr)
        : QObject(parent), handler_(std::move(handler)) {}
    void detach() { handler_ = nullptr; }

    // `written`: the link's address as the page wrote it; `resolved`: as the engine resolved it
    // against the page's address.
    Q_INVOKABLE void tapped(const QString& written, const QString& resolved) {
        if (handler_)
            handler_(written, resolved);
    }

private:
    Handler handler_;
};

} // namespace platform::ui
