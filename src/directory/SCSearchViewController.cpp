/*
 * Builds the search form in code and turns each search into a pushed station list. loadView makes
 * the field and the button, and routes both Return and the button to buttonSave through weak
 * handlers. viewWillAppear refills the field from the saved "searchTerm" setting. Each search
 * builds a new ShoutCastViewController with the action "search".
 */
#include "directory/SCSearchViewController.h"

#include "directory/FormLayout.h"
#include "directory/ShoutCastViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

using namespace platform::ui;

SCSearchViewController::SCSearchViewController() = default;
SCSearchViewController::~SCSearchViewController() = default;

void SCSearchViewController::loadView() {
    auto view = FormLayout::makeView();
    searchTerm = FormLayout::addLabelledField(*view, "Station, artist or genre", "e.g. jazz", 20);
    searchButton = FormLayout::addButton(*view, "Search", 96);

    // The screen owns its views, so the views' handlers must not keep it alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<SCSearchViewController>(weak.lock()); };
    searchTerm->setShouldReturnHandler([self](TextField& field) {
        auto form = self();
        return form ? form->textFieldShouldReturn(field) : true;
    });
    searchButton->setAction([self] {
        if (auto form = self())
            form->buttonSave();
    });
    setView(view);
}

void SCSearchViewController::viewWillAppear(bool animated) {
    RemoteControlled::viewWillAppear(animated);
    // Makes sure loadView has run, since searchTerm exists only after it.
    view();
    setTitle("Search Feeds");
    searchTerm->setText(platform::UserDefaults::standard().stringForKey(kSearchTermKey));
}

bool SCSearchViewController::textFieldShouldReturn(TextField& textField) {
    textField.resignFirstResponder();
    buttonSave();
    return true;
}

void SCSearchViewController::buttonSave() {
    // The same reason applies here: buttonSave can be called directly, before the view has been
    // loaded.
    view();
    const std::string text = searchTerm->text();
    auto stations = std::make_shared<ShoutCastViewController>();
    stations->setScAction(ShoutCastViewController::kSearch);
    stations->setScTerm(text);
    // The text is saved even when it is empty, and even when no navigation controller is there to
    // push the list.
    platform::UserDefaults::standard().setString(kSearchTermKey, text);
    if (NavigationController* navigation = navigationController())
        navigation->pushViewController(stations, true);
}
