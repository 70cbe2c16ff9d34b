#pragma once
// The bonus stations' keyword search: one field and a "Search" button. A search (the button, or
// Return in the field) opens a station list for the field's text as it stands (ShoutCastViewController,
// action "search") and keeps the text in the setting "searchTerm", which fills the field at every
// appearance, also after a restart.
//
// Remote controls: forwarded to the engine while the form is on top (RemoteControlForwarding.h).
// Main thread only.
#include "directory/RemoteControlForwarding.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace platform::ui {
class Button;
}

class SCSearchViewController : public RemoteControlled<platform::ui::ViewController> {
public:
    static constexpr const char* kSearchTermKey = "searchTerm";

    SCSearchViewController();
    ~SCSearchViewController() override;

    // Outlets (made by loadView).
    std::shared_ptr<platform::ui::TextField> searchTerm;
    std::shared_ptr<platform::ui::Button> searchButton;

    void loadView() override;
    void viewWillAppear(bool animated) override;

    bool textFieldShouldReturn(platform::ui::TextField& textField);
    void buttonSave();
};
