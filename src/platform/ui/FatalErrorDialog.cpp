#include "platform/ui/FatalErrorDialog.h"

#include "platform/foundation/Assert.h"
#include "platform/ui/TerminationSignals.h"

#include <QApplication>
#include <QMessageBox>

namespace platform::ui {

bool hasDisplay() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void presentFatalError(const std::string& text) {
    // The program ends when the dialog closes, with nothing to save: a termination signal ends it
    // at once, the dialog included (its loop is not the main loop, which a signal would end).
    endAtOnceOnTerminationSignals();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Corvane"), QString::fromStdString(text),
                    QMessageBox::Close);
    box.setInformativeText(QStringLiteral("Corvane cannot go on and will close."));
    box.setTextFormat(Qt::PlainText); // the system's error text names files: shown as written
    box.setObjectName(QStringLiteral("fatalErrorDialog"));
    box.exec();
}

void installFatalErrorDialog() {
    if (hasDisplay())
        platform::setAssertionPresenter(&presentFatalError);
}

} // namespace platform::ui
