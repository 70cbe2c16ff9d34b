#pragma once
// Every host name and outside address the browser knows, in one place.
//
// The addresses the user meets first (the maker's page that is the default home page, the search
// engine's query page and its mobile page used as the network probe) default to the local demo
// server and are settings, as are the two host rules of the link handling (the weather service's
// two spellings, whose links are never streams, and the air-traffic audio host, whose links always
// are). The site table of the page clean-up and its ad-network fragments are fixed below; their
// hosts are made-up names on reserved domains that stand for the kinds of sites the clean-up was
// written for.
//
// Reading a setting is thread-safe (UserDefaults); everything else is constant.
#include <string>
#include <vector>

namespace BrowserSites {

// Settings keys.
inline constexpr char kMakerPageKey[] = "browserMakerPage";
inline constexpr char kSearchHostKey[] = "browserSearchHost";
inline constexpr char kExcludedHostsKey[] = "browserNeverStreamHosts";   // comma-separated
inline constexpr char kAlwaysStreamHostKey[] = "browserAlwaysStreamHost";

// The maker's page: the home page when none is saved.
std::string makerPage();
// host[:port] of the search engine: "http://HOST/?q=..." and the probe "http://HOST/m".
std::string searchHost();
// The weather service's two spellings (with and without "www.").
std::vector<std::string> excludedHosts();
std::string alwaysStreamHost();

// The maker's web domain in the page-sharing mail's signature line.
inline constexpr char kMakerDomain[] = "quillfen.example";

// Site table rows 1 to 7 (the first row that names the host wins; every other host is row 8).
inline constexpr char kAggregatorHost[] = "m.headlinewire.example";         // 1
inline const std::vector<std::string> kMakerHosts = {"quillfen.example", "www.quillfen.example"}; // 2
inline constexpr char kTvNewsHost[] = "m.tvnewsnet.example";                // 3
inline constexpr char kTvBusinessHost[] = "m.business.tvnewsnet.example";   // 4
inline constexpr char kRadioListingHost[] = "m.radiolistings.example";      // 5
inline constexpr char kNewspaperHost[] = "m.dailyherald.example";           // 6
inline constexpr char kFeedPortalHost[] = "m.feedportal.example";           // 7
// Row 7 hides images whose address holds this 16-character name at index 73.
inline constexpr char kNewsImageServer[] = "img.newspics.net";

// Extras of the generic clean-up (a to f; g is the weather service, excludedHosts()).
inline constexpr char kNewsAgencyHost[] = "m.newsagency.example";             // a
inline constexpr char kWirelessPortalHost[] = "wireless.broadcaster.example"; // b
inline constexpr char kPublicRadioHost[] = "m.publicradio.example";           // c (also logo, story)
inline const std::vector<std::string> kBannerHosts = {kPublicRadioHost, "m.worldnewstv.example",
                                                      "teletext.example"};       // c
inline constexpr char kSecondPaperHost[] = "m.eveningpost.example";             // d
inline const std::vector<std::string> kBonusDirectoryHosts = {"bonusradio.example", "www.bonusradio.example"}; // e
inline const std::vector<std::string> kRailRadioHosts = {"railscanner.example", "www.railscanner.example"};    // f

// The ad-network address fragments (18).
inline const std::vector<std::string> kAdNetworkFragments = {
    "adserver.example",         "ads.adnetwork.example",  "pagead.example",
    "banners.admob.example",    "ad.doubleclick.example", "adclick.example",
    "adsystem.example",         "mobileads.example",      "admarvel.example",
    "adwhirl.example",          "millennialads.example",  "mojiva.example",
    "inmobi-ads.example",       "quattro-ads.example",    "jumptap-ads.example",
    "googleads.example",        "/app/id100000009",       "apps.publisherone.example/app",
};

// The ad class names (17) and element ids (11), in the order they are hidden.
inline const std::vector<std::string> kAdClasses = {
    "quigoBottomExp", "adbannerright", "adbannertop", "ad",       "ads",      "ad-banner",
    "displayAd",      "ad-footer",     "mobileAd",    "mobileleaderboard", "ads-header", "adtext",
    "adslot",         "sponsorbar",    "advert-section", "AdWidget_ver2", "topad",
};
inline const std::vector<std::string> kAdIds = {
    "wid_topAd", "wid_adTop", "wid_banner", "top-ad",          "ads_top",  "aframe0",
    "mojivaiframediv", "bannerad", "adSpace", "q-footer", "ctl00_AdTopBanner_adDiv",
};

} // namespace BrowserSites
