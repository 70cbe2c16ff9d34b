#pragma once
// The first advertising network's client, reduced to what the program gives it: the
// program's identifier at that network and a fixed targeting location. It requests nothing
// from any network and shows nothing; it only keeps what it was told (for the screens that
// hold an advertising area, and for tests). Main thread only.
#include <string>

namespace platform::ui {

class AdNetworkClient {
public:
    static AdNetworkClient& shared();

    // The identifier is 32 lowercase hexadecimal characters; any other text is kept but logged,
    // since it comes from a setting that may have been mistyped.
    void initWithSiteIdentifier(const std::string& siteIdentifier);
    void setTargetingLocation(const std::string& city, const std::string& state, const std::string& country);

    bool isInitialized() const { return initialized_; }
    const std::string& siteIdentifier() const { return siteIdentifier_; }
    const std::string& city() const { return city_; }
    const std::string& state() const { return state_; }
    const std::string& country() const { return country_; }

    // 32 lowercase hexadecimal characters.
    static bool isValidIdentifier(const std::string& identifier);

private:
    bool initialized_ = false;
    std::string siteIdentifier_;
    std::string city_;
    std::string state_;
    std::string country_;
};

} // namespace platform::ui
