#include "platform/ui/TextView.h"

#include "platform/ui/KeyboardUse.h"

#include <QPainter>
#include <QPlainTextEdit>

namespace platform::ui {

namespace {

// The application's focus ring in the clear 4 px frame around the text (the text lies inside
// it, focused or not, so the ring takes no room from it).
class RingedTextEdit : public QPlainTextEdit {
protected:
    bool event(QEvent* event) override {
        const bool done = QPlainTextEdit::event(event);
        if (event->type() == QEvent::Paint && hasFocus()) {
            QPainter p(this);
            paintFocusRing(p, rect());
        }
        return done;
    }
    void focusInEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusOutEvent(event);
        update();
    }
};

} // namespace

TextView::TextView() : View(new RingedTextEdit) {
    QPlainTextEdit* e = editor();
    e->setReadOnly(true);
    e->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    e->setFocusPolicy(Qt::StrongFocus);
    e->setFrameShape(QFrame::NoFrame);
    // The focus shows as the application's ring around the text, in a frame that is kept, clear,
    // when unfocused, so the text does not move.
    e->setStyleSheet("QPlainTextEdit { background: transparent; color: white; border: 4px solid transparent; }");
}

QPlainTextEdit* TextView::editor() const {
    return static_cast<QPlainTextEdit*>(widget());
}

void TextView::setText(const std::string& text) {
    if (text == text_)
        return;
    text_ = text;
    if (QPlainTextEdit* e = editor()) {
        e->setPlainText(QString::fromStdString(text));
        e->moveCursor(QTextCursor::Start);
    }
}

} // namespace platform::ui
