/*
 * Reads and writes text on the Qt application clipboard through one function-local static
 * instance.
 */
#include "platform/ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform::ui {

Pasteboard& Pasteboard::generalPasteboard() {
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::setString(const std::string& text) {
    // Without a clipboard the text is dropped, and string() then returns an empty string.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
}

std::string Pasteboard::string() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text().toStdString() : std::string();
}

} // namespace platform::ui
