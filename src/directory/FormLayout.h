#pragma once
// How the directory's two forms (the add-feed form and the station search) lay themselves out: a
// white view the size of the screen, rows 20 points in from either side, each text field under
// a label naming it, and a button as wide as the rows.
//
// Main thread only (views).
#include <memory>
#include <string>

namespace platform::ui {
class Button;
class TextField;
class View;
} // namespace platform::ui

namespace FormLayout {

// The form's view: white, the size of the screen.
std::shared_ptr<platform::ui::View> makeView();

// Adds a 24-point label at `top` and, 2 points below it, a 32-point text field showing
// `placeholder` while empty. A screen reader names the field by the label's text: the label
// sits beside the field, not in it.
std::shared_ptr<platform::ui::TextField> addLabelledField(platform::ui::View& view, const std::string& label,
                                                          const std::string& placeholder, double top);

// Adds a 40-point button titled `title` at `top`.
std::shared_ptr<platform::ui::Button> addButton(platform::ui::View& view, const std::string& title,
                                                double top);

} // namespace FormLayout
