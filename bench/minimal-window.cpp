// The smallest Qt Widgets window of the phone's size, with one label, that reports its first
// paint the way the application's window does (CORVANE_TRACE_FIRST_PAINT: the wall-clock time at
// which the first frame was drawn and handed to the display, on standard error): the floor for
// "exec to a painted window" on this machine. Built twice: corvane-plain-window links Qt Widgets
// alone; corvane-minimal-window also links QtWebEngine (and with it Qt Quick and Qml), as the
// application does, and with --web-engine first initialises it (a page that is never shown), to show
// what a web engine on the path to the first paint costs.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#ifndef CORVANE_PLAIN_WINDOW
#include <QWebEnginePage>
#include <QWebEngineProfile>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

class Window : public QWidget {
protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        static bool traced = !std::getenv("CORVANE_TRACE_FIRST_PAINT");
        if (!traced && event->type() == QEvent::UpdateRequest) {
            traced = true; // the update request paints every widget of the window and flushes
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::fprintf(stderr, "corvane: first paint at %lld.%06ld\n", static_cast<long long>(now.tv_sec),
                         now.tv_nsec / 1000);
        }
        return handled;
    }
};

} // namespace

int main(int argc, char** argv) {
#ifdef CORVANE_PLAIN_WINDOW
    const bool webEngine = false;
#else
    const bool webEngine = argc > 1 && std::strcmp(argv[1], "--web-engine") == 0;
#endif
    if (webEngine) {
        // As QtWebEngine asks of an application that uses it from the start.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        if (::geteuid() == 0)
            ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    }
    QApplication app(argc, argv);
    Window window;
    window.resize(320, 568);
    window.setWindowTitle("Minimal");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("Menu"));
#ifndef CORVANE_PLAIN_WINDOW
    if (webEngine)
        new QWebEnginePage(QWebEngineProfile::defaultProfile(), &window);
#endif
    window.show();
    return app.exec();
}
