#include "platform/ui/TextField.h"

#include "platform/ui/KeyboardUse.h"

#include <QLineEdit>
#include <QPainter>

namespace platform::ui {

namespace {

// The application's focus ring over the field's edge, drawn after the text so that a selection
// (Tab selects the whole text) does not cover it; the text keeps clear of the ring's 4 px.
class RingedLineEdit : public QLineEdit {
public:
    RingedLineEdit() { setTextMargins(2, 0, 2, 0); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QLineEdit::paintEvent(event);
        if (hasFocus()) {
            QPainter p(this);
            paintFocusRing(p, rect());
        }
    }
};

} // namespace

TextField::TextField() : View(new RingedLineEdit) {
    QObject::connect(lineEdit(), &QLineEdit::returnPressed, [this] { pressReturn(); });
    // The hint in an empty field is read as text is: a grey with 4.9:1 on the fields' white
    // (the desktop's placeholder grey is fainter).
    QPalette p = lineEdit()->palette();
    p.setColor(QPalette::PlaceholderText, QColor(0x70, 0x70, 0x70));
    lineEdit()->setPalette(p);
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
