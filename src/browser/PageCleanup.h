#pragma once
// The page scripts the browser runs after every finished load, each as one evaluation of its
// own, in order: a script that fails in the page (a missing id, an empty list) affects only
// itself. Pure functions; any thread.
#include <string>
#include <vector>

namespace PageCleanup {

// Links open in the same view ("_slide" and no target are kept), then window.open navigates the
// view itself.
std::vector<std::string> linkScripts();

// The first site rows need to know whether the page was restyled already: true when the host is
// the aggregator's, whose row applies only while the page body's inline margin is not "0px".
bool needsBodyMarginCheck(const std::string& host);
// The script whose result ("0px" or anything else) is that margin.
std::string bodyMarginScript();

// The site-specific clean-up or, for every other host, the generic one (ad-network links, the ad
// class names and ids, and the extras for known hosts). pageAddress is the loaded page's whole
// address (the weather rule reads its extension); bodyMarginIsZero is what the margin script
// found (only read for the aggregator's host).
std::vector<std::string> siteScripts(const std::string& host, const std::string& pageAddress,
                                     bool bodyMarginIsZero);

} // namespace PageCleanup
