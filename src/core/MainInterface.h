#pragma once
// The main interface: builds the window, the navigation controller and the main menu at its
// root, and connects them to the delegate's outlets window, navigationController and
// rootViewController. Runs on the main thread before the application launches.
//
// The menu lives with the screens it opens, above this library, so the program hands it in
// (app/main.cpp); without one the root is an empty screen (tests of the delegate alone).
#include <memory>

class CorvaneAppDelegate;
namespace platform::ui {
class ViewController;
}

void loadMainInterface(CorvaneAppDelegate& delegate,
                       std::shared_ptr<platform::ui::ViewController> root = nullptr);
