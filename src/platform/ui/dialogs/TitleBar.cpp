#include "platform/ui/dialogs/TitleBar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <algorithm>

namespace platform::ui {

int widthForTitleBar(const QString& title) {
    // Desktops draw titles in a font of their own, often bold and larger than the application's.
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    const int wanted = metrics.horizontalAdvance(title) * 5 / 4 + 120;
    // Never wider than the desktop: a title too long for that is also shown inside the dialog.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::min(wanted, screen->availableGeometry().width() * 9 / 10) : wanted;
}

} // namespace platform::ui
