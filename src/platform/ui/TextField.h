#pragma once
// A one-line editable text. Return in the field asks the shouldReturn handler (a screen's
// textFieldShouldReturn); the field's content is its accessible value (Qt's line edit exposes it).
// Main thread only.
#include "platform/ui/View.h"

#include <functional>
#include <string>

class QLineEdit;

namespace platform::ui {

class TextField : public View {
public:
    TextField();

    std::string text() const;
    void setText(const std::string& text);
    void setPlaceholder(const std::string& placeholder);

    // Runs when the user presses Return; answers whether Return is accepted.
    void setShouldReturnHandler(std::function<bool(TextField&)> handler) {
        shouldReturn_ = std::move(handler);
    }
    // Presses Return as the user would.
    bool pressReturn();

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;

private:
    QLineEdit* lineEdit() const;
    std::function<bool(TextField&)> shouldReturn_;
};

} // namespace platform::ui
