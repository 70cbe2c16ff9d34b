#pragma once
// Fonts and text colours of the text views (Label, MarqueeLabel, MirrorLabel, TextField) and the
// background colour of any view. A font named that the system lacks falls back to the nearest
// one the font database offers, keeping the requested size and weight.
// Main thread only.
#include "platform/ui/View.h"

#include <string>

namespace platform::ui {

struct Font {
    std::string family; // e.g. "HelveticaNeue-Light"; a "-Bold" / "-Light" suffix sets the weight
    double pointSize = 17;
};

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    static Color white() { return {1, 1, 1, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    bool operator==(const Color&) const = default;
};

void setFont(View& view, const Font& font);
Font font(const View& view);
void setTextColor(View& view, const Color& color);
// Text painted with a bundle image as its colour (the image tiles across the text).
void setTextPatternImage(View& view, const std::string& imageName);
// The bundle image set by setTextPatternImage (empty when the text has a plain colour).
std::string textPatternImage(const View& view);
void setBackgroundColor(View& view, const Color& color);

} // namespace platform::ui
