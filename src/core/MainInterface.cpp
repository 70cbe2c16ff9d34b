#include "core/MainInterface.h"

#include "core/CorvaneAppDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cstdlib>

using namespace platform::ui;

namespace {

// Stands at the root of the stack until the main menu screen exists.
std::shared_ptr<ViewController> makeMenuPlaceholder() {
    auto menu = std::make_shared<ViewController>();
    menu->setTitle("Corvane");
    auto view = menu->view();
    auto label = std::make_shared<Label>("The main menu arrives in a later version of Corvane.");
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setFrame({20, 20, 280, 120});
    view->addSubview(label);

    // Temporary entries that open a player on the demo server's streams (the app links the
    // handler of this notification; see player/DemoPlayerEntry.h).
    const char* demoEnv = std::getenv("CORVANE_DEMO_URL");
    const std::string demo = demoEnv && *demoEnv ? demoEnv : "http://127.0.0.1:8931";
    struct DemoStream {
        const char* title;
        const char* path;
        const char* name;
    };
    const DemoStream streams[] = {
        {"Play demo: MP3 stream", "/demo/mp3", "Demo MP3 stream"},
        {"Play demo: Scanner feed", "/demo/scanner", "Demo scanner feed"},
        {"Play demo: AAC stream", "/demo/aac", "Demo AAC stream"},
    };
    double y = 150;
    for (const auto& [title, path, name] : streams) {
        auto entry = std::make_shared<Button>();
        entry->setTitle(title);
        entry->setFrame({20, y, 280, 36});
        entry->setAction([url = demo + path, name = std::string(name)] {
            platform::NotificationCenter::defaultCenter().post("corvaneOpenDemoFeed", nullptr,
                                                               {{"url", url}, {"title", name}});
        });
        view->addSubview(entry);
        y += 44;
    }
    return menu;
}

} // namespace

void loadMainInterface(CorvaneAppDelegate& delegate) {
    delegate.window = std::make_shared<Window>();
    delegate.rootViewController = makeMenuPlaceholder();
    delegate.navigationController = std::make_shared<NavigationController>(delegate.rootViewController);
}
