#pragma once
// A view that shows one text, always as plain text (never read as markup). Its text is also its
// accessible name, so screen readers read exactly what is shown. Main thread only.
#include "platform/ui/View.h"

#include <string>

class QLabel;

namespace platform::ui {

enum class TextAlignment { Left, Center, Right };

class Label : public View {
public:
    Label();
    explicit Label(const std::string& text);

    std::string text() const { return text_; }
    void setText(const std::string& text);
    void setTextAlignment(TextAlignment alignment);
    // 0 wraps onto as many lines as needed; 1 keeps one line.
    void setNumberOfLines(int lines);
    // The size the text is drawn in: a one-line text too wide for the label is drawn smaller
    // (down to 7 points) so that it shows whole instead of cut at the edge.
    double displayedPointSize() const;

private:
    QLabel* label() const;
    std::string text_;
};

} // namespace platform::ui
