#include "platform/ui/TextField.h"

#include <QLineEdit>

namespace platform::ui {

TextField::TextField() : View(new QLineEdit) {
    QObject::connect(lineEdit(), &QLineEdit::returnPressed, [this] { pressReturn(); });
}

QLineEdit* TextField::lineEdit() const {
    return static_cast<QLineEdit*>(widget());
}

std::string TextField::text() const {
    QLineEdit* e = lineEdit();
    return e ? e->text().toStdString() : std::string();
}

void TextField::setText(const std::string& text) {
    if (QLineEdit* e = lineEdit())
        e->setText(QString::fromStdString(text));
}

void TextField::setPlaceholder(const std::string& placeholder) {
    if (QLineEdit* e = lineEdit())
        e->setPlaceholderText(QString::fromStdString(placeholder));
}

bool TextField::pressReturn() {
    if (auto handler = shouldReturn_)
        return handler(*this);
    return true;
}

bool TextField::becomeFirstResponder() {
    QLineEdit* e = lineEdit();
    if (!e)
        return false;
    e->setFocus(Qt::OtherFocusReason);
    return true;
}

bool TextField::resignFirstResponder() {
    if (QLineEdit* e = lineEdit())
        e->clearFocus();
    return true;
}

bool TextField::isFirstResponder() const {
    QLineEdit* e = lineEdit();
    return e && e->hasFocus();
}

} // namespace platform::ui
