#pragma once
// The second advertising network's shared registration: it is given the program's key at
// that network and nothing else. It requests nothing from any network. Main thread only.
#include <string>

namespace platform::ui {

class AdNetworkRegistration {
public:
    static AdNetworkRegistration& sharedRegistration();

    // The key is 32 hexadecimal characters; any other text is kept but logged.
    void setAppKey(const std::string& appKey);
    const std::string& appKey() const { return appKey_; }
    bool isRegistered() const { return !appKey_.empty(); }

private:
    std::string appKey_;
};

} // namespace platform::ui
