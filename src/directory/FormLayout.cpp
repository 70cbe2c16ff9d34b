/*
 * Builds form views from fixed offsets. Every row is as wide as the screen less 20 points on each
 * side. Callers place each row by passing its top, so the spacing between rows is theirs to
 * choose.
 */
#include "directory/FormLayout.h"

#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextStyle.h"

using namespace platform::ui;

namespace FormLayout {

namespace {

constexpr double kInset = 20;

double rowWidth() {
    // On a 320-point-wide screen this gives rows 280 points wide.
    return mainScreenBounds().width - 2 * kInset;
}

} // namespace

std::shared_ptr<View> makeView() {
    auto view = std::make_shared<View>();
    const Rect screen = mainScreenBounds();
    view->setFrame({0, 0, screen.width, screen.height});
    setBackgroundColor(*view, Color::white());
    return view;
}

std::shared_ptr<TextField> addLabelledField(View& view, const std::string& label,
                                            const std::string& placeholder, double top) {
    const double width = rowWidth();
    auto caption = std::make_shared<Label>(label);
    caption->setFrame({kInset, top, width, 24});
    view.addSubview(caption);
    auto field = std::make_shared<TextField>();
    field->setPlaceholder(placeholder);
    field->setAccessibilityLabel(label);
    // 26 is the label's 24-point height plus a 2-point gap; the label and field together take 58
    // points, which the caller must leave before the next row.
    field->setFrame({kInset, top + 26, width, 32});
    view.addSubview(field);
    return field;
}

std::shared_ptr<Button> addButton(View& view, const std::string& title, double top) {
    auto button = std::make_shared<Button>();
    button->setTitle(title);
    button->setFrame({kInset, top, rowWidth(), 40});
    view.addSubview(button);
    return button;
}

} // namespace FormLayout
