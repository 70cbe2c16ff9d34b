#pragma once
// For the start-up benchmark (bench/compare): when the environment variable
// CORVANE_REPORT_FIRST_PAINT is set, the line "first-paint" goes to standard output once the
// window's first frame has been painted and handed to the display. Header-only, so that the
// benchmark's minimal Qt window reports the same moment in the same way.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace platform::ui {

class FirstPaintReport : public QObject {
public:
    // Call right after the window's show(): its first expose is then still to come.
    static void watch(QWidget* window) {
        if (!qEnvironmentVariableIsSet("CORVANE_REPORT_FIRST_PAINT") || !window || !window->windowHandle())
            return;
        window->windowHandle()->installEventFilter(new FirstPaintReport(window->windowHandle()));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            // The expose is handled by painting the widgets and flushing them to the display, at
            // once; the report runs after that.
            QTimer::singleShot(0, [] {
                std::printf("first-paint\n");
                std::fflush(stdout);
            });
            window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    explicit FirstPaintReport(QObject* parent) : QObject(parent) {}
};

} // namespace platform::ui
