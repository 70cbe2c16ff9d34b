/*
 * Makes a new window and a navigation controller rooted at the given screen, storing all three in
 * the delegate; without a root, an empty screen titled "Corvane" is used.
 */
#include "core/MainInterface.h"

#include "core/CorvaneAppDelegate.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

void loadMainInterface(CorvaneAppDelegate& delegate, std::shared_ptr<ViewController> root) {
    if (!root) {
        root = std::make_shared<ViewController>();
        root->setTitle("Corvane");
    }
    delegate.window = std::make_shared<Window>();
    delegate.rootViewController = std::move(root);
    delegate.navigationController = std::make_shared<NavigationController>(delegate.rootViewController);
}
