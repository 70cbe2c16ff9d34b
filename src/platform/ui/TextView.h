#pragma once
// A read-only text of many lines that scrolls inside its frame. It takes keyboard focus, so the
// arrow and page keys scroll it, and screen readers read its whole text. Main thread only.
#include "platform/ui/View.h"

#include <string>

class QPlainTextEdit;

namespace platform::ui {

class TextView : public View {
public:
    TextView();

    std::string text() const { return text_; }
    // Shows the text from its first line.
    void setText(const std::string& text);

private:
    QPlainTextEdit* editor() const;
    std::string text_;
};

} // namespace platform::ui
