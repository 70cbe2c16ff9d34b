#pragma once
// The add-your-own-feed form: a stream (or playlist) address and a name, saved as a new favourite
// whose source marker "User" tells the player to play the address as typed.
//
// Opened empty (menu, browser) or filled from a favourite (setBmUrl / setBmTitle before the push;
// each appearance shows them when they are not empty). Save (buttonSave) adds a favourite at the
// end of the list from the fields as they stand and pops the form; a form opened to edit a
// favourite (setEditedFave) changes that favourite's name and address in place instead, keeping
// its position and everything else. Without an address nothing is saved: an alert says why and
// the form stays. Return in the address moves on to the name, Return in the name saves as Save
// does; the back button leaves without saving. When the favourites database cannot take the new favourite (busy, full disk, read-only,
// damaged), the form says why in an alert and stays open with its fields; the database keeps what
// it held.
//
// Remote controls: forwarded to the engine while the form is on top (RemoteControlForwarding.h).
// Main thread only.
#include "directory/RemoteControlForwarding.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

class Fave;

namespace platform::ui {
class Button;
}

class AddFeedViewController : public RemoteControlled<platform::ui::ViewController> {
public:
    static constexpr const char* kTitle = "Add Custom Feed";
    static constexpr const char* kCustomGenre = "Custom Feed";
    static constexpr const char* kSaveFailedTitle = "Favorite Not Saved";
    static constexpr const char* kNoAddressTitle = "No Address";
    static constexpr const char* kNoAddressMessage = "Type the address of a stream or playlist (starting "
                                                     "with http:// or https://) to save it as a favorite.";

    AddFeedViewController();
    ~AddFeedViewController() override;

    // Outlets (made by loadView).
    std::shared_ptr<platform::ui::TextField> feedurl;
    std::shared_ptr<platform::ui::TextField> feedtitle;
    std::shared_ptr<platform::ui::Button> saveButton;

    const std::optional<std::string>& bmUrl() const { return bmUrl_; }
    const std::optional<std::string>& bmTitle() const { return bmTitle_; }
    void setBmUrl(std::optional<std::string> url) { bmUrl_ = std::move(url); }
    void setBmTitle(std::optional<std::string> title) { bmTitle_ = std::move(title); }
    // The favourite that Save changes, when the form was opened to edit one; none for a new one.
    const std::shared_ptr<Fave>& editedFave() const { return editedFave_; }
    void setEditedFave(std::shared_ptr<Fave> fave) { editedFave_ = std::move(fave); }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    bool textFieldShouldReturn(platform::ui::TextField& textField);
    void buttonSave();

private:
    std::optional<std::string> bmUrl_;
    std::optional<std::string> bmTitle_;
    std::shared_ptr<Fave> editedFave_;
};
