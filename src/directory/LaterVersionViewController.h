#pragma once
// Stands in for a screen that this version of the program does not have yet: its title and one
// plain sentence saying that the part arrives later. Carries the remote-control forwarding like
// every list screen. Main thread only.
#include "directory/RemoteControlForwarding.h"
#include "platform/ui/ViewController.h"

#include <string>

class LaterVersionViewController : public RemoteControlled<platform::ui::ViewController> {
public:
    static constexpr const char* kMessage = "This part of Corvane arrives in a later version.";

    explicit LaterVersionViewController(std::string title);
    void loadView() override;
};
