#include "platform/ui/TextView.h"

#include <QPlainTextEdit>

namespace platform::ui {

TextView::TextView() : View(new QPlainTextEdit) {
    QPlainTextEdit* e = editor();
    e->setReadOnly(true);
    e->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    e->setFocusPolicy(Qt::StrongFocus);
    e->setFrameShape(QFrame::NoFrame);
    // The focus shows as the ring's yellow around the text (the frame is kept, clear, when
    // unfocused, so the text does not move).
    e->setStyleSheet("QPlainTextEdit { background: transparent; color: white; border: 2px solid transparent; }"
                     "QPlainTextEdit:focus { border: 2px solid #ffd54a; }");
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
