#include "platform/ui/Label.h"

#include <QLabel>

namespace platform::ui {

Label::Label() : View(new QLabel) {
    // Texts come from feeds, stations, stream titles, stores and pages: read as markup, a name
    // like <img src="/some/path"> would make Qt open that file while painting. A label shows
    // its text exactly as it is.
    label()->setTextFormat(Qt::PlainText);
}

Label::Label(const std::string& text) : Label() {
    setText(text);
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
