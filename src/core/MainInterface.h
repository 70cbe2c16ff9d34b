#pragma once
// The main interface: builds the window, the navigation controller and the main menu at its
// root, and connects them to the delegate's outlets window, navigationController and
// rootViewController. Runs on the main thread before the application launches.
class CorvaneAppDelegate;

void loadMainInterface(CorvaneAppDelegate& delegate);
