/*
 * Builds the placeholder screen's view itself: a white view the size of the screen holding one
 * centred label with the kMessage sentence.
 */
#include "directory/LaterVersionViewController.h"

#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextStyle.h"

using namespace platform::ui;

LaterVersionViewController::LaterVersionViewController(std::string title) {
    setTitle(title);
}

void LaterVersionViewController::loadView() {
    auto view = std::make_shared<View>();
    const Rect screen = mainScreenBounds();
    view->setFrame({0, 0, screen.width, screen.height});
    setBackgroundColor(*view, Color::white());
    auto label = std::make_shared<Label>(kMessage);
    label->setTextAlignment(TextAlignment::Center);
    // Zero lines means no limit, so the sentence wraps within the label's 120-point height.
    label->setNumberOfLines(0);
    label->setFrame({20, 20, screen.width - 40, 120});
    view->addSubview(label);
    setView(view);
}
