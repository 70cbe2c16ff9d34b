// The smallest Qt Widgets window of the phone's size, with one label, that reports its first
// paint the way the application does (CORVANE_REPORT_FIRST_PAINT): the floor for "exec to a
// painted window" on this machine. With --web-engine it first initialises QtWebEngine (a page
// that is never shown), to show what a web engine on the path to the first paint costs.
#include "platform/ui/FirstPaintReport.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    const bool webEngine = argc > 1 && std::strcmp(argv[1], "--web-engine") == 0;
    if (webEngine) {
        // As the application's web views do.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        if (::geteuid() == 0)
            ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    }
    QApplication app(argc, argv);
    QWidget window;
    window.resize(320, 568);
    window.setWindowTitle("Minimal");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("Menu"));
    if (webEngine)
        new QWebEnginePage(QWebEngineProfile::defaultProfile(), &window);
    window.show();
    platform::ui::FirstPaintReport::watch(&window);
    return app.exec();
}
