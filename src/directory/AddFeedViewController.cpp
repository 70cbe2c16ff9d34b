#include "directory/AddFeedViewController.h"

#include "core/CorvaneAppDelegate.h"
#include "core/Fave.h"
#include "core/Feed.h"
#include "directory/FormLayout.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <cctype>

using namespace platform::ui;

AddFeedViewController::AddFeedViewController() = default;
AddFeedViewController::~AddFeedViewController() = default;

void AddFeedViewController::loadView() {
    auto view = FormLayout::makeView();
    feedurl = FormLayout::addLabelledField(*view, "Stream or playlist address", "http://", 20);
    feedtitle = FormLayout::addLabelledField(*view, "Name", "My feed", 90);
    saveButton = FormLayout::addButton(*view, "Save", 166);

    // The screen owns its views, so the views' handlers must not keep it alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<AddFeedViewController>(weak.lock()); };
    auto onReturn = [self](TextField& field) {
        auto form = self();
        return form ? form->textFieldShouldReturn(field) : true;
    };
    feedurl->setShouldReturnHandler(onReturn);
    feedtitle->setShouldReturnHandler(onReturn);
    saveButton->setAction([self] {
        if (auto form = self())
            form->buttonSave();
    });
    setView(view);
}

void AddFeedViewController::viewWillAppear(bool animated) {
    RemoteControlled::viewWillAppear(animated);
    view();
    if (bmUrl_ && !bmUrl_->empty())
        feedurl->setText(*bmUrl_);
    if (bmTitle_ && !bmTitle_->empty())
        feedtitle->setText(*bmTitle_);
    setTitle(kTitle);
}

bool AddFeedViewController::textFieldShouldReturn(TextField& textField) {
    // Return goes on to the name, and in the name (the form's last field) saves, as desktop
    // forms do.
    if (&textField == feedurl.get() && feedtitle) {
        feedtitle->becomeFirstResponder();
        return true;
    }
    textField.resignFirstResponder();
    if (&textField == feedtitle.get())
        buttonSave();
    return true;
}

void AddFeedViewController::buttonSave() {
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    if (!delegate)
        return;
    view();
    const std::string address = feedurl->text();
    if (std::all_of(address.begin(), address.end(), [](unsigned char c) { return std::isspace(c); })) {
        // A favourite without an address can never play, and shows as a blank row.
        AlertView::create(kNoAddressTitle, kNoAddressMessage, {}, "OK")->show();
        return;
    }
    store::Failure failure;
    if (editedFave_) {
        // Editing changes the favourite the form was opened from, where it stands in the list.
        failure = delegate->updateFave(editedFave_, [&](Fave& fave) {
            fave.updateDescr(feedtitle->text());
            fave.setChost(address);
        });
        if (failure) {
            delegate->presentStoreFailure(kSaveFailedTitle, failure);
            return;
        }
        if (NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
        return;
    }
    std::shared_ptr<Fave> fave = delegate->addFave(
        [&](Fave& fave) {
            fave.updateDescr(feedtitle->text());
            fave.setCgenre(std::string(kCustomGenre));
            fave.setCid(std::string());
            fave.setCstatus(std::string("1"));
            fave.setClisteners(std::string("1"));
            fave.setChost(address);
            fave.setCport(std::string(FeedSourceMarker::User));
            fave.setCmount(std::string());
            fave.setCbitrate(std::string("32"));
            fave.setClat(std::string());
            fave.setClon(std::string());
            fave.setPos(int32_t(delegate->faves.size()));
        },
        &failure);
    if (!fave) {
        // Nothing was stored: keep the form and what the user typed, and say why.
        delegate->presentStoreFailure(kSaveFailedTitle, failure);
        return;
    }
    if (NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
