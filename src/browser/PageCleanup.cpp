/*
 * Builds the page scripts as JavaScript source strings that the browser evaluates one by one.
 * siteScripts picks exactly one branch by host: the aggregator restyle, nothing for the maker's
 * hosts, a fixed row of hides, or the generic clean-up, which adds per-host extras. Helpers that
 * later snippets call (lhref, getElementsByC and the other matchers) are stored on window by an
 * earlier snippet, because each snippet is evaluated alone. Within a list, a definition must
 * therefore come before its first use.
 */
#include "browser/PageCleanup.h"

#include "browser/BrowserLinks.h"
#include "browser/BrowserSites.h"

#include <algorithm>

namespace PageCleanup {

namespace {

// Quotes a text as a JavaScript string literal.
std::string js(const std::string& text) {
    // Escapes only quotes and backslashes, so "it's" becomes 'it\'s'; the inputs here are the
    // fixed names and lists of BrowserSites.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

bool among(const std::string& host, const std::vector<std::string>& hosts) {
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

// Elements whose attribute, with a space either side, holds the search text with a space either
// side: whole class names (or a run of them) only.
std::string defineMatcher(const std::string& name, const std::string& attribute, const std::string& tag) {
    // Example: with s "ad", an element of class "ad banner" matches because " ad banner " holds "
    // ad ", while one of class "adtext" does not; s "a b" also matches class "x a b" as a run.
    return "window." + name + " = function(s) { var r = []; var all = document.getElementsByTagName(" + js(tag) +
           "); var t = ' ' + s + ' '; for (var i = 0; i < all.length; i++) { var v = all[i].getAttribute(" +
           js(attribute) + "); if (v !== null && (' ' + v + ' ').indexOf(t) != -1) r.push(all[i]); } return r; };";
}

std::string defineGetElementsByC() {
    return defineMatcher("getElementsByC", "class", "*");
}

// Each hide assigns l afresh, so snippets can redeclare it with var without depending on one
// another.
std::string hideAll(const std::string& listExpression) {
    return "var l = " + listExpression + "; for (var i = 0; i < l.length; i++) l[i].style.display = 'none';";
}

std::string hideClass(const std::string& cls) {
    return hideAll("getElementsByC(" + js(cls) + ")");
}

// Throws in the page when no element has the id; giving each id its own snippet keeps one missing
// id from stopping the hides after it.
std::string hideId(const std::string& id) {
    return "document.getElementById(" + js(id) + ").style.display = 'none';";
}

// Its last step sets the body margin to 0px, which is what the margin check finds on later loads
// of this host.
void aggregatorRestyle(std::vector<std::string>& s) {
    s.push_back(hideAll("document.getElementsByTagName('hr')"));
    s.push_back("document.getElementsByTagName('center')[0].innerHTML += '<font style=\"font-size:24px;"
                "font-weight:bold;text-shadow:-3px 1px 1px #bbb;font-family:Helvetica;font-style:italic;"
                "vertical-align:top\">Headlines</font><hr style=\"margin-bottom:0\">';");
    // The list is live: each pass removes about half of what is left.
    for (int pass = 0; pass < 8; ++pass)
        s.push_back("var l = document.getElementsByTagName('br'); for (var i = 0; i < l.length; i++) "
                    "l[i].parentNode.removeChild(l[i]);");
    s.push_back(hideAll("document.getElementsByTagName('b')"));
    s.push_back(
        "var a = document.getElementsByTagName('a'); var n = a.length; var headline = 900;"
        "for (var i = 0; i < n; i++) { var e = a[i];"
        " if (e.innerHTML == ' *** SEE IMAGE ***') {"
        "  if (headline == 900) headline = i + 1;"
        "  e.innerHTML = '<img src=\"' + e.href + '\" width=\"100%\">';"
        " } else if (i < n - 5) {"
        "  e.style.textDecoration = 'none';"
        "  var h = e.getAttribute('href') || '';"
        "  e.setAttribute('href', unescape(h.substring(h.indexOf('&link=') + 6)));"
        "  if (i == headline) { e.style.fontSize = '26px'; e.style.textAlign = 'center'; e.style.fontStyle = 'italic'; }"
        "  else { e.style.fontSize = '12px'; }"
        "  e.innerHTML = '<li style=\"' + (i == 0 ? 'border-top:1px solid #E0E0E0;' : '') +"
        "   'border-bottom:1px solid #E0E0E0;font-family:Helvetica;font-weight:bold;list-style-image:none;"
        "list-style:outside none;margin:0;padding:8px 0 8px 5px;\">' + e.innerHTML + '</li>';"
        " } else { e.style.display = 'none'; } }");
    s.push_back("document.cookie = 'ISSHOWFRIENDLYPAGE=no';");
    s.push_back("document.body.style.margin = '0px';");
}

// Only reached from generic, so the hosts of rows 1 to 7 never get here; lhref and getElementsByC
// are already defined by snippets that generic pushes before calling it.
void extras(const std::string& host, const std::string& pageAddress, std::vector<std::string>& s) {
    if (host == BrowserSites::kNewsAgencyHost) {
        for (const char* c : {"c11", "c12"})
            s.push_back(hideClass(c));
    } else if (host == BrowserSites::kWirelessPortalHost) {
        for (const char* c : {"storyBrief", "alertSignupLink"})
            s.push_back(hideClass(c));
    } else if (among(host, BrowserSites::kBannerHosts)) {
        s.push_back(hideClass("banner"));
        if (host == BrowserSites::kPublicRadioHost) {
            // Only the first element of each of these two classes is hidden.
            s.push_back("getElementsByC('logo')[0].style.display = 'none';");
            s.push_back("getElementsByC('story')[0].style.display = 'none';");
        }
    } else if (host == BrowserSites::kSecondPaperHost) {
        s.push_back(hideClass("sa"));
    } else if (among(host, BrowserSites::kBonusDirectoryHosts)) {
        s.push_back("document.cookie = 'SHOUTCAST_PLAYER_CONF=others';");
        for (const char* c : {"downloadToolbar1", "header", "footer", "rightcontent", "flashadbanner"})
            s.push_back(hideClass(c));
    } else if (among(host, BrowserSites::kRailRadioHosts)) {
        for (const char* id : {"top-head", "horiz-menu"})
            s.push_back(hideId(id));
    } else if (among(host, BrowserSites::excludedHosts())) {
        // The weather service's ".pl" pages are its live listening pages: keep them whole.
        if (BrowserLinks::pathExtension(pageAddress) != "pl") {
            s.push_back(hideAll("document.getElementsByTagName('p')"));
            s.push_back(hideAll("document.getElementsByTagName('h1')"));
            s.push_back("var l = document.getElementsByTagName('a'); for (var i = 0; i < l.length; i++) "
                        "if (lhref(l[i], '#livestream') || lhref(l[i], 'streamaudio-d.htm')) "
                        "l[i].style.display = 'none';");
        }
    }
}

void generic(const std::string& host, const std::string& pageAddress, std::vector<std::string>& s) {
    // Stores lhref and the whole-document element list on window so the next snippets, each
    // evaluated on its own, can use them; lhref tests the href attribute, then the src attribute,
    // for a substring.
    s.push_back("window.lhref = function(e, t) {"
                " var h = e.getAttribute ? e.getAttribute('href') : null;"
                " if (h !== null && h.indexOf(t) != -1) return true;"
                " var r = e.getAttribute ? e.getAttribute('src') : null;"
                " if (r !== null && r.indexOf(t) != -1) return true;"
                " return false; };"
                "window.cleanupElements = document.getElementsByTagName('*');");
    // Builds a JavaScript array literal; the comma goes in only once the text is longer than "[",
    // so two fragments give ['a','b'] with no leading comma.
    std::string fragments = "[";
    for (const auto& f : BrowserSites::kAdNetworkFragments)
        fragments += (fragments.size() > 1 ? "," : "") + js(f);
    fragments += "]";
    // Hides every element whose href or src holds any fragment; the inner loop stops at the first
    // match.
    s.push_back("var f = " + fragments +
                "; var l = window.cleanupElements; for (var i = 0; i < l.length; i++)"
                " for (var j = 0; j < f.length; j++) if (lhref(l[i], f[j])) { l[i].style.display = 'none'; break; }");
    s.push_back(defineGetElementsByC());
    // The host extras run between the ad-network pass and the common class and id lists, after
    // getElementsByC exists.
    extras(host, pageAddress, s);
    for (const auto& c : BrowserSites::kAdClasses)
        s.push_back(hideClass(c));
    for (const auto& id : BrowserSites::kAdIds)
        s.push_back(hideId(id));
}

} // namespace

// Links without a target attribute are left alone because t is then falsy; the replacement
// window.open ignores its name and features.
std::vector<std::string> linkScripts() {
    return {
        "var l = document.getElementsByTagName('a'); for (var i = 0; i < l.length; i++) {"
        " var t = l[i].getAttribute('target'); if (t && t != '_slide') l[i].setAttribute('target', '_self'); }",
        "window.open = function(address, name, features) { window.location = address; };",
    };
}

bool needsBodyMarginCheck(const std::string& host) {
    return host == BrowserSites::kAggregatorHost;
}

std::string bodyMarginScript() {
    // An expression, not a statement: its value is what the caller compares with "0px", and it is
    // empty text when the body has no inline margin.
    return "document.body.style.margin";
}

std::vector<std::string> siteScripts(const std::string& host, const std::string& pageAddress,
                                     bool bodyMarginIsZero) {
    std::vector<std::string> s;
    // With bodyMarginIsZero true, the aggregator's host matches no later row and falls through to
    // the generic clean-up, so an already restyled page is not restyled again.
    if (host == BrowserSites::kAggregatorHost && !bodyMarginIsZero) {
        aggregatorRestyle(s);
    } else if (among(host, BrowserSites::kMakerHosts)) {
        // The maker's own pages stay as they are.
    } else if (host == BrowserSites::kTvNewsHost) {
        for (const char* id : {"titlebar", "top-ad", "footer"})
            s.push_back(hideId(id));
    } else if (host == BrowserSites::kTvBusinessHost) {
        for (const char* id : {"topLogo", "footer"})
            s.push_back(hideId(id));
        s.push_back(defineGetElementsByC());
        for (const char* c : {"debtClock", "margin:0 auto;"})
            s.push_back(hideClass(c));
    } else if (host == BrowserSites::kRadioListingHost) {
        s.push_back(hideId("iphone_footer"));
        s.push_back(defineMatcher("getElementsByT", "title", "*"));
        for (const char* t : {"TuneKast", "Premium", "Sign In", "My Tags", "Navigation"})
            s.push_back(hideAll("getElementsByT(" + js(t) + ")"));
        s.push_back(defineGetElementsByC());
        // Keeps the titles at positions 0, 1, 2, 6 and 7 and hides the rest; with ten titles, 3,
        // 4, 5, 8 and 9 are hidden.
        s.push_back("var l = getElementsByC('listItemTitle'); for (var i = 0; i < l.length; i++)"
                    " if (i != 0 && i != 1 && i != 2 && i != 6 && i != 7) l[i].style.display = 'none';");
    } else if (host == BrowserSites::kNewspaperHost) {
        // The next step calls this function; define it here as the feed portal's row does, so the
        // step works on every page and not only where the page brings its own.
        s.push_back(defineMatcher("getElementsByClassName", "class", "div"));
        s.push_back(hideAll("getElementsByClassName('banner')"));
    } else if (host == BrowserSites::kFeedPortalHost) {
        // Unlike getElementsByC, this matcher looks only at div elements.
        s.push_back(defineMatcher("getElementsByClassName", "class", "div"));
        for (const char* c : {"listnav", "line", "rubrikbox", "ihdr", "line-bottom", "footer-home", "footer",
                              "valign-indent"})
            s.push_back(hideAll("getElementsByClassName(" + js(c) + ")"));
        // Compares characters 73 to 88 of each image's src with the 16-character server name; a
        // src shorter than 89 characters yields a shorter piece and never matches.
        s.push_back("var l = document.getElementsByTagName('img'); for (var i = 0; i < l.length; i++)"
                    " if ((l[i].getAttribute('src') || '').substring(73, 89) == " +
                    js(BrowserSites::kNewsImageServer) + ") l[i].style.display = 'none';");
    } else {
        generic(host, pageAddress, s);
    }
    return s;
}

} // namespace PageCleanup
