#pragma once
// Every address outside the program that a screen opens in the user's browser or store, and the
// store affiliate token, in one place.
//
// The addresses are settings whose defaults are the maker's pages (kept on the reserved
// ".example" domain until real ones are configured); set a key in the settings file to point a
// link elsewhere. Store links always carry the affiliate token under the query key "at".
//
// Reading a setting is thread-safe (UserDefaults); the constants may be used anywhere.
#include "platform/foundation/UserDefaults.h"

#include <string>

namespace OutsideLinks {

// Carried by every store link the program opens (key "at").
inline constexpr char kStoreAffiliateToken[] = "Kp3vXe";

// Settings keys and their defaults.
// The partner page with the fixed identifier this platform sends (there is no advertising
// identifier on the desktop).
inline constexpr char kPartnerPageKey[] = "partnerPageAddress";
inline constexpr char kDefaultPartnerPage[] = "http://www.quillfen.example/familylocator/partner.php?udid=1";
// The store's listing of the maker's applications (without the token).
inline constexpr char kMakerAppsStorePageKey[] = "makerAppsStorePageAddress";
inline constexpr char kDefaultMakerAppsStorePage[] =
    "https://apps.store.example/artist/quillfen-apps/id100000001";
// The store page of the maker's other scanner application, free edition (without the token).
inline constexpr char kBeatwatchStorePageKey[] = "beatwatchStorePageAddress";
inline constexpr char kDefaultBeatwatchStorePage[] =
    "https://apps.store.example/app/beatwatch-free/id100000002";
// A page of the maker's web site.
inline constexpr char kAppOfTheWeekPageKey[] = "appOfTheWeekPageAddress";
inline constexpr char kDefaultAppOfTheWeekPage[] = "http://www.quillfen.example/appoftheweek/";

// Appends the affiliate token to a store address ("?at=" or "&at=" as the address needs).
inline std::string withAffiliateToken(const std::string& storeAddress) {
    const char separator = storeAddress.find('?') == std::string::npos ? '?' : '&';
    return storeAddress + separator + "at=" + kStoreAffiliateToken;
}

inline std::string partnerPage() {
    return platform::UserDefaults::standard().stringWithDefault(kPartnerPageKey, kDefaultPartnerPage);
}
inline std::string makerAppsStorePage() {
    return withAffiliateToken(platform::UserDefaults::standard().stringWithDefault(
        kMakerAppsStorePageKey, kDefaultMakerAppsStorePage));
}
inline std::string beatwatchStorePage() {
    return withAffiliateToken(platform::UserDefaults::standard().stringWithDefault(
        kBeatwatchStorePageKey, kDefaultBeatwatchStorePage));
}
inline std::string appOfTheWeekPage() {
    return platform::UserDefaults::standard().stringWithDefault(kAppOfTheWeekPageKey,
                                                                kDefaultAppOfTheWeekPage);
}

} // namespace OutsideLinks
