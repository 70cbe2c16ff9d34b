#include "directory/DirectoryNavigation.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

using namespace platform::ui;

namespace DirectoryNavigation {

void backToMenu(ViewController& screen) {
    if (screen.navigationController())
        screen.navigationController()->popToRootViewControllerAnimated(true);
}

void addMenuButton(ViewController& screen) {
    std::weak_ptr<ViewController> weak = screen.weak_from_this();
    screen.navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("Menu", [weak] {
        if (auto self = weak.lock())
            backToMenu(*self);
    }));
}

void replaceTopScreen(ViewController& screen, std::shared_ptr<ViewController> next) {
    NavigationController* navigation = screen.navigationController();
    if (!navigation)
        return;
    // Popping drops the stack's hold on the screen while its action is still running; keep it
    // until the swap is done.
    auto keepAlive = screen.shared_from_this();
    navigation->popViewControllerAnimated(false);
    navigation->pushViewController(std::move(next), false);
}

} // namespace DirectoryNavigation
