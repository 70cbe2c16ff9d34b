// Commands of the tools page. The bundle pages talk to the player by asking their web view to
// load addresses with private schemes: a page script sends "sleep", "alarm" and "hidead"; the
// user taps "safari", "rr" and "link" links. Only loads of the right kind are commands: a tapped
// "sleep" link is no command and, like every scheme registered here, never reaches the desktop
// (the desktop's door refuses the program's own schemes and asks the user about other
// applications' ones), and a script that navigates to "rr://..." just fails to load. Which is which the web
// view tells (a tap is a click the desktop delivered on a link, never a page script's navigation, whatever
// the user clicked before it).
#include "player/FeedViewController.h"
#include "player/ToolPageCommandLogic.h"

#include "core/CorvaneAppDelegate.h"
#include "core/Feed.h"
#include "engine/StreamEngine.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/webview/WebView.h"

using namespace platform::ui;

namespace {

// Hides every element whose class list holds the word "ad" (and no other class such as
// "adbox" or "header").
constexpr const char* kFindByClassScript =
    "function getElementsByC( searchClass) { var el = new Array(); var tags = "
    "document.getElementsByTagName('*'); var tcl = ' '+searchClass+' '; for(i=0,j=0; i<tags.length; i++) "
    "{ var test = ' ' + tags[i].className + ' '; if (test.indexOf(tcl) != -1) el[j++] = tags[i]; } return el; }";
constexpr const char* kHideAdsScript =
    "var a = getElementsByC('ad'); for (var i=0; i<a.length; i++)  {a[i].style.display='none';}";

// Every command must reach the screen from the engine, which otherwise fails a navigation to a
// scheme it does not know without asking.
const bool gCommandSchemesRegistered = [] {
    bool ok = true;
    for (const char* scheme : {"sleep", "alarm", "hidead", "safari", "rr", "link"})
        ok = registerCommandScheme(scheme) && ok;
    return ok;
}();

// Only ever for a link the user tapped on the page.
void openInDesktop(const std::string& url) {
    if (Application* app = Application::shared())
        app->openURL(url, URLOrigin::PageClick);
}

} // namespace

bool FeedViewController::shouldStartLoadWithRequest(WebView& view, const std::string& url,
                                                    WebViewNavigationType navigationType) {
    (void)gCommandSchemesRegistered;
    const player::ToolPageCommand command =
        player::toolPageCommand(url, navigationType == WebViewNavigationType::LinkClicked);
    switch (command.action) {
    case player::ToolPageAction::Proceed:
        return true;
    case player::ToolPageAction::Sleep: {
        // The timer page of a screen the user has left still counts down: its command
        // stops the stream, and nothing of that screen's is shown or changed any more.
        const bool left = navigationController() == nullptr;
        destroyStreamer();
        if (!left) {
            setButtonImage(std::string(kPlayImage));
            playInfo->setText(kStartText);
        }
        return false;
    }
    case player::ToolPageAction::Alarm: {
        createStreamer();
        CorvaneAppDelegate* delegate = CorvaneAppDelegate::shared();
        if (delegate && delegate->streamer)
            delegate->streamer->start();
        return false;
    }
    case player::ToolPageAction::HideAds:
        view.evaluateJavaScript(kFindByClassScript);
        view.evaluateJavaScript(kHideAdsScript);
        return false;
    case player::ToolPageAction::LoadInView: {
        // Loaded again as the view's own load, once the engine has its answer to this one.
        auto weakView = std::weak_ptr<View>(view.weak_from_this());
        platform::dispatchMain([weakView, url = command.argument] {
            if (auto v = std::static_pointer_cast<WebView>(weakView.lock()))
                v->loadRequest(url);
        });
        return false;
    }
    case player::ToolPageAction::OpenInDesktop:
        openInDesktop(command.argument);
        return false;
    case player::ToolPageAction::OpenFeed: {
        auto feed = std::make_shared<Feed>();
        feed->setCid(command.argument);
        replaceWithPlayerFor(feed);
        return false;
    }
    case player::ToolPageAction::OpenStreamLink: {
        auto feed = std::make_shared<Feed>();
        feed->setCdescr(std::string("Web Feed"));
        feed->setCid(std::string());
        feed->setCstatus(std::string("1"));
        feed->setCbitrate(std::string("32"));
        feed->setChost(command.argument);
        feed->setCport(std::string("User"));
        feed->setClisteners(std::string("1"));
        feed->setCmount(std::string());
        feed->setClat(std::string());
        feed->setClon(std::string());
        feed->setCgenre(std::string("Loaded From Chat"));
        replaceWithPlayerFor(feed);
        return false;
    }
    }
    return false;
}

void FeedViewController::replaceWithPlayerFor(std::shared_ptr<Feed> feed) {
    auto next = std::make_shared<FeedViewController>();
    next->setFeed(std::move(feed));
    // This screen's web view is still inside the engine's question: swap the screens once it
    // has been answered, holding this screen until then.
    auto self = std::static_pointer_cast<FeedViewController>(shared_from_this());
    platform::dispatchMain([self, next] {
        NavigationController* navigation = self->navigationController();
        // Only the screen on top is replaced (the user may have left it meanwhile).
        if (!navigation || navigation->topViewController() != self)
            return;
        navigation->popViewControllerAnimated(false);
        navigation->pushViewController(next, false);
    });
}
