#include "directory/AddFeedViewController.h"

#include "core/CorvaneAppDelegate.h"
#include "core/Fave.h"
#include "core/Feed.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextStyle.h"

using namespace platform::ui;

AddFeedViewController::AddFeedViewController() = default;
AddFeedViewController::~AddFeedViewController() = default;

void AddFeedViewController::loadView() {
    auto view = std::make_shared<View>();
    const Rect screen = mainScreenBounds();
    const double width = screen.width - 40;
    view->setFrame({0, 0, screen.width, screen.height});
    setBackgroundColor(*view, Color::white());

    auto urlLabel = std::make_shared<Label>("Stream or playlist address");
    urlLabel->setFrame({20, 20, width, 24});
    view->addSubview(urlLabel);
    feedurl = std::make_shared<TextField>();
    feedurl->setPlaceholder("http://");
    feedurl->setAccessibilityLabel("Stream or playlist address");
    feedurl->setFrame({20, 46, width, 32});
    view->addSubview(feedurl);

    auto titleLabel = std::make_shared<Label>("Name");
    titleLabel->setFrame({20, 90, width, 24});
    view->addSubview(titleLabel);
    feedtitle = std::make_shared<TextField>();
    feedtitle->setPlaceholder("My feed");
    feedtitle->setAccessibilityLabel("Name");
    feedtitle->setFrame({20, 116, width, 32});
    view->addSubview(feedtitle);

    saveButton = std::make_shared<Button>();
    saveButton->setTitle("Save");
    saveButton->setFrame({20, 166, width, 40});
    view->addSubview(saveButton);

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
    textField.resignFirstResponder();
    return true;
}

void AddFeedViewController::buttonSave() {
    CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
    if (!delegate)
        return;
    view();
    std::shared_ptr<Fave> fave = delegate->addFave();
    if (!fave) {
        // Nothing was stored: keep the form and what the user typed, and say so.
        AlertView::create(kSaveFailedTitle, kSaveFailedMessage, {}, "OK")->show();
        return;
    }
    fave->updateDescr(feedtitle->text());
    fave->setCgenre(std::string(kCustomGenre));
    fave->setCid(std::string());
    fave->setCstatus(std::string("1"));
    fave->setClisteners(std::string("1"));
    fave->setChost(feedurl->text());
    fave->setCport(std::string(FeedSourceMarker::User));
    fave->setCmount(std::string());
    fave->setCbitrate(std::string("32"));
    fave->setClat(std::string());
    fave->setClon(std::string());
    fave->setPos(int32_t(delegate->faves.size()));
    fave->dehydrate();
    if (NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
