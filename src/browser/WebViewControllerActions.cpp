// The browser screen's action menu: open in the desktop's browser, save as a photo, add a feed,
// mail a link, share the page, back to the top.
#include "browser/BrowserLinks.h"
#include "browser/WebViewController.h"
#include "directory/AddFeedViewController.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/URLLoader.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/TextField.h"

#include <fstream>
#include <sstream>

using namespace platform::ui;

namespace {

// Only this key's presence is checked; the value stored under it does not matter.
constexpr char kFirstTimeShareKey[] = "firstTimeShare";

// Runs the English text through platform::localizedString. Only the download alerts use it; the
// other texts in this file are shown as written.
std::string text(const std::string& english) {
    return platform::localizedString(english);
}

// The key is written right after the alert is shown, so every later share returns early here.
void showShareInstructionsOnce() {
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.hasKey(kFirstTimeShareKey))
        return;
    AlertView::create("Instructions (Shows Once)",
                      "To share a URL, just tap on where you want to share to. If you have trouble using this "
                      "feature, consider using the \"Mail Link to This Page\" button from our toolbar instead. To "
                      "share a link via Twitter, make sure that you are using their standard site and not the "
                      "mobile site.",
                      {}, "OK")
        ->show();
    defaults.setString(kFirstTimeShareKey, "1");
}

// Reads sharepage.js whole from the resource folder each time "Share this Page" is chosen; nothing
// is cached between uses.
std::string sharingWidgetScript() {
    std::ifstream in(platform::resourcePath("sharepage.js"), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

void WebViewController::showActionSheet() {
    // The sheet is handed only a weak reference to this controller, so the open sheet does not
    // keep the screen alive.
    auto self = std::static_pointer_cast<WebViewController>(shared_from_this());
    auto sheet = ActionSheet::create("", std::weak_ptr<ActionSheetDelegate>(self), "Cancel",
                                     {"Open in Safari", "Save URL as Image", "Add Feed", "Mail Link to this Page",
                                      "Share this Page", "Return to Top"});
    // The tag lets clickedButtonAtIndex ignore other action sheets that report to this same
    // controller.
    sheet->setTag(kActionSheetTag);
    sheet->showInView(*view());
}

void WebViewController::clickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) {
    if (actionSheet.tag() != kActionSheetTag)
        return;
    Application* app = Application::shared();
    // Cases 0 to 5 follow the order of the six titles given in showActionSheet. Any other index,
    // including Cancel's, falls through to default and does nothing.
    switch (buttonIndex) {
    case 0:
        if (app)
            app->openURL(addressBar->text());
        break;
    case 1:
        downloadImageHigh();
        break;
    case 2:
        if (NavigationController* nav = navigationController())
            nav->pushViewController(std::make_shared<AddFeedViewController>(), true);
        break;
    case 3:
        mailPageLink();
        break;
    case 4:
        // The sharing script is injected first, then the instructions appear, and only on the
        // first share.
        webView->evaluateJavaScript(sharingWidgetScript());
        showShareInstructionsOnce();
        break;
    case 5:
        webView->evaluateJavaScript("self.scrollTo(0,0);");
        break;
    default:
        break;
    }
}

void WebViewController::downloadImageHigh() {
    // downloading_ is cleared only in imageSavedToPhotosAlbum, so a second tap while a save is
    // under way is ignored.
    if (downloading_)
        return; // one download at a time
    downloading_ = true;
    activityIndicator->startAnimating();
    // The address is copied now because the background task touches no member of the controller.
    const std::string address = addressBar->text();
    // A weak reference lets the screen close mid-download; once it is gone, the result is dropped
    // on the main thread.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Fetched off the main thread, so the window keeps answering while it loads; the indicator
    // shows that it is under way.
    platform::dispatchBackground([address, weak] {
        platform::URLRequest request(address);
        request.maximumBodyLength = platform::URLRequest::imageBodyLimit;
        std::optional<std::string> bytes = platform::URLLoader::sendSynchronousRequest(request, nullptr, nullptr);
        // A failed request reaches saveImageToPhotosAlbum as an empty buffer, and the callback's
        // error and path decide which alert is shown.
        platform::dispatchMain([weak, bytes = bytes.value_or(std::string())] {
            auto self = std::static_pointer_cast<WebViewController>(weak.lock());
            if (!self)
                return;
            // The callback locks the weak reference again because the save completes later,
            // possibly after the screen has gone.
            saveImageToPhotosAlbum(bytes, [weak](const std::string& path, const std::string& error) {
                if (auto s = std::static_pointer_cast<WebViewController>(weak.lock()))
                    s->imageSavedToPhotosAlbum(path, error);
            });
        });
    });
}

void WebViewController::imageSavedToPhotosAlbum(const std::string& savedPath, const std::string& error) {
    downloading_ = false;
    // Success needs both an empty error and a non-empty saved path; anything else shows the
    // failure alert.
    if (error.empty() && !savedPath.empty())
        AlertView::create(text("Download Complete"),
                          text("The image was saved to your photos library. If no image was saved, make sure that "
                               "you are only viewing just the image and not the page that contains the image. Or, "
                               "you can press the Home and Power button together."),
                          {}, text("OK"))
            ->show();
    else
        AlertView::create(text("Download Failed"),
                          text("To save the original image, you must be viewing only the image and not the page "
                               "that contains the image. Type in the URL of the image in the address bar if you "
                               "know its URL."),
                          {}, text("OK"))
            ->show();
    // The indicator stops only after the save has reported back, whatever the outcome.
    activityIndicator->stopAnimating();
}
