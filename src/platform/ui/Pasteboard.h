#pragma once
// The desktop's clipboard as one shared pasteboard of text. Main thread only.
#include <string>

namespace platform::ui {

class Pasteboard {
public:
    static Pasteboard& generalPasteboard();
    void setString(const std::string& text);
    std::string string() const;

private:
    Pasteboard() = default;
};

} // namespace platform::ui
