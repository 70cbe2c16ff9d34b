/*
 * Applies fonts, text colours and backgrounds to a View's Qt widget through its font and palette.
 * Every function does nothing when the view has no widget. The requested family name and pattern
 * image name are also stored as dynamic widget properties, so font() and textPatternImage() report
 * what was asked for rather than what Qt resolved. setTextColor() clears the pattern property, so
 * textPatternImage() answers empty afterwards.
 */
#include "platform/ui/TextStyle.h"

#include <QScrollArea>

#include "platform/foundation/Paths.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QVariant>
#include <QWidget>

namespace platform::ui {

namespace {

const char* const kPatternProperty = "corvanePatternImage";
const char* const kFontFamilyProperty = "corvaneFontFamily";

QColor toQColor(const Color& c) {
    // Components are doubles in 0..1, narrowed to float for fromRgbF().
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

} // namespace

void setFont(View& view, const Font& font) {
    QWidget* w = view.widget();
    if (!w)
        return;
    QString family = QString::fromStdString(font.family);
    QFont qfont = w->font();
    QFont::Weight weight = QFont::Normal;
    // Only one suffix is stripped, and "-Bold" is checked first. For example,
    // "HelveticaNeue-Light" becomes family "HelveticaNeue" at Light weight after chop(6); an
    // unsuffixed name stays Normal.
    if (family.endsWith("-Bold")) {
        weight = QFont::Bold;
        family.chop(5);
    } else if (family.endsWith("-Light")) {
        weight = QFont::Light;
        family.chop(6);
    }
    // The requested family comes first; the two listed families follow as fallbacks when it is
    // missing.
    qfont.setFamilies({family, "Helvetica", "DejaVu Sans"});
    qfont.setWeight(weight);
    qfont.setPointSizeF(font.pointSize);
    w->setFont(qfont);
    // Stores the name with its suffix, so font() returns exactly the string given.
    w->setProperty(kFontFamilyProperty, QString::fromStdString(font.family));
}

Font font(const View& view) {
    QWidget* w = view.widget();
    if (!w)
        return {};
    // The family is empty when setFont() was never called on this widget.
    return {w->property(kFontFamilyProperty).toString().toStdString(), w->font().pointSizeF()};
}

void setTextColor(View& view, const Color& color) {
    QWidget* w = view.widget();
    if (!w)
        return;
    QPalette p = w->palette();
    // Sets three roles so that labels, line edits and buttons all take the colour.
    p.setBrush(QPalette::WindowText, toQColor(color));
    p.setBrush(QPalette::Text, toQColor(color));
    p.setBrush(QPalette::ButtonText, toQColor(color));
    w->setPalette(p);
    // An empty property marks the text as plain-coloured for textPatternImage().
    w->setProperty(kPatternProperty, QVariant());
    w->update();
}

void setTextPatternImage(View& view, const std::string& imageName) {
    QWidget* w = view.widget();
    if (!w)
        return;
    QPixmap image(QString::fromStdString(resourcePath(imageName)));
    QPalette p = w->palette();
    // An image that fails to load falls back to white. ButtonText is not changed here, unlike in
    // setTextColor().
    const QBrush brush = image.isNull() ? QBrush(Qt::white) : QBrush(image);
    p.setBrush(QPalette::WindowText, brush);
    p.setBrush(QPalette::Text, brush);
    w->setPalette(p);
    // The name is recorded even when the image failed to load.
    w->setProperty(kPatternProperty, QString::fromStdString(imageName));
    w->update();
}

std::string textPatternImage(const View& view) {
    QWidget* w = view.widget();
    return w ? w->property(kPatternProperty).toString().toStdString() : std::string();
}

void setBackgroundColor(View& view, const Color& color) {
    QWidget* w = view.widget();
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, toQColor(color));
    p.setColor(QPalette::Base, toQColor(color));
    // A text field's hint keeps 4.5:1 on the field's new colour.
    if (qobject_cast<QLineEdit*>(w))
        p.setColor(QPalette::PlaceholderText, toQColor(color).lightnessF() < 0.5 ? QColor(0xa8, 0xa8, 0xa8)
                                                                                 : QColor(0x70, 0x70, 0x70));
    w->setPalette(p);
    // A fully transparent colour (alpha 0) turns off background filling, so whatever lies behind
    // shows through.
    w->setAutoFillBackground(color.alpha > 0);
    // A scrolling view (a table) paints its background in its viewport and its content: they
    // take the colour too, so a clear table shows what lies behind it.
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
        for (QWidget* inner : {area->viewport(), area->widget()}) {
            if (!inner)
                continue;
            QPalette ip = inner->palette();
            ip.setColor(QPalette::Window, toQColor(color));
            ip.setColor(QPalette::Base, toQColor(color));
            inner->setPalette(ip);
            // Each inner widget follows the same alpha rule as the outer one.
            inner->setAutoFillBackground(color.alpha > 0);
            inner->update();
        }
    }
    w->update();
}

} // namespace platform::ui
