#include "platform/ui/TextMeasure.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <cmath>

namespace platform::ui {

QFont systemFontOfSize(double points, bool bold) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, int(std::lround(points))));
    font.setBold(bold);
    return font;
}

double heightOfText(const std::string& text, double points, bool bold, double width) {
    if (text.empty())
        return 0;
    const QFontMetricsF metrics(systemFontOfSize(points, bold));
    // A huge height stands for "unlimited"; only the wrapped height is read back.
    const QRectF box(0, 0, std::max(1.0, width), 1e7);
    const QRectF used = metrics.boundingRect(box, Qt::TextWordWrap, QString::fromStdString(text));
    return std::ceil(used.height());
}

} // namespace platform::ui
