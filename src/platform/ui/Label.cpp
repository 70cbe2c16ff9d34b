#include "platform/ui/Label.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace platform::ui {

namespace {
constexpr double kSmallestPoint = 7;
}

// A one-line text that is wider than its label is drawn in a smaller size until it fits (down
// to a size that is still readable), rather than cut at the label's edge.
class FittingLabel : public QLabel {
public:
    double fittedPointSize() const {
        QFont f = font();
        const double full = f.pointSizeF();
        const int room = contentsRect().width();
        if (wordWrap() || full <= 0 || room <= 0 || text().isEmpty())
            return full;
        double point = full;
        for (; point > kSmallestPoint; point -= 0.5) {
            f.setPointSizeF(point);
            if (QFontMetricsF(f).horizontalAdvance(text()) <= room)
                break;
        }
        return std::max(point, std::min(full, kSmallestPoint));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const double fitted = fittedPointSize();
        if (fitted == font().pointSizeF()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter p(this);
        QFont f = font();
        f.setPointSizeF(fitted);
        p.setFont(f);
        style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(), text(),
                              foregroundRole());
    }
};

Label::Label() : View(new FittingLabel) {
    // Texts come from feeds, stations, stream titles, stores and pages: read as markup, a name
    // like <img src="/some/path"> would make Qt open that file while painting. A label shows
    // its text exactly as it is.
    label()->setTextFormat(Qt::PlainText);
}

Label::Label(const std::string& text) : Label() {
    setText(text);
}

double Label::displayedPointSize() const {
    auto* l = static_cast<FittingLabel*>(widget());
    return l ? l->fittedPointSize() : 0;
}

QLabel* Label::label() const {
    return static_cast<QLabel*>(widget());
}

void Label::setText(const std::string& text) {
    text_ = text;
    if (QLabel* l = label()) {
        l->setText(QString::fromStdString(text));
        l->setAccessibleName(l->text());
    }
}

void Label::setTextAlignment(TextAlignment alignment) {
    if (QLabel* l = label()) {
        Qt::Alignment a = alignment == TextAlignment::Center  ? Qt::AlignHCenter
                          : alignment == TextAlignment::Right ? Qt::AlignRight
                                                              : Qt::AlignLeft;
        l->setAlignment(a | Qt::AlignVCenter);
    }
}

void Label::setNumberOfLines(int lines) {
    if (QLabel* l = label())
        l->setWordWrap(lines != 1);
}

} // namespace platform::ui
