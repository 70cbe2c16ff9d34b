#include "platform/foundation/MainQueue.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <pthread.h>

namespace platform {

void dispatchMain(std::function<void()> task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        logLine("dispatchMain: no main run loop; task dropped");
        return;
    }
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void dispatchBackground(std::function<void()> task) {
    QThreadPool::globalInstance()->start(std::move(task));
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void setCurrentThreadName(const std::string& name) {
    // The kernel keeps at most 15 characters.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    QThread::currentThread()->setObjectName(QString::fromStdString(name));
}

std::string currentThreadName() {
    return QThread::currentThread()->objectName().toStdString();
}

bool runMainLoopUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    QElapsedTimer clock;
    clock.start();
    while (!predicate()) {
        if (clock.elapsed() >= static_cast<qint64>(timeoutSeconds * 1000.0))
            return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The deletions that code outside any callback deferred (a running loop would do them
        // at this point too; processEvents alone leaves those of its own level).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void runMainLoopFor(double seconds) {
    runMainLoopUntil([] { return false; }, seconds);
}

} // namespace platform
