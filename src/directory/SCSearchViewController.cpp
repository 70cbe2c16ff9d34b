#include "directory/SCSearchViewController.h"

#include "directory/ShoutCastViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextStyle.h"

using namespace platform::ui;

SCSearchViewController::SCSearchViewController() = default;
SCSearchViewController::~SCSearchViewController() = default;

void SCSearchViewController::loadView() {
    auto view = std::make_shared<View>();
    const Rect screen = mainScreenBounds();
    const double width = screen.width - 40;
    view->setFrame({0, 0, screen.width, screen.height});
    setBackgroundColor(*view, Color::white());

    auto label = std::make_shared<Label>("Station, artist or genre");
    label->setFrame({20, 20, width, 24});
    view->addSubview(label);
    searchTerm = std::make_shared<TextField>();
    searchTerm->setPlaceholder("e.g. jazz");
    searchTerm->setAccessibilityLabel("Station, artist or genre");
    searchTerm->setFrame({20, 46, width, 32});
    view->addSubview(searchTerm);

    searchButton = std::make_shared<Button>();
    searchButton->setTitle("Search");
    searchButton->setFrame({20, 96, width, 40});
    view->addSubview(searchButton);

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
    view();
    const std::string text = searchTerm->text();
    auto stations = std::make_shared<ShoutCastViewController>();
    stations->setScAction(ShoutCastViewController::kSearch);
    stations->setScTerm(text);
    platform::UserDefaults::standard().setString(kSearchTermKey, text);
    if (NavigationController* navigation = navigationController())
        navigation->pushViewController(stations, true);
}
