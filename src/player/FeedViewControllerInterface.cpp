// The player screen's interface function: builds every view for the phone or the pad idiom,
// sets the outlets and connects the actions. Frames are laid out on a 320-point-wide phone
// screen and scaled to the pad's screen, so both idioms keep the same arrangement.
#include "player/FeedViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LevelMeterView.h"
#include "platform/ui/MapView.h"
#include "platform/ui/MarqueeLabel.h"
#include "platform/ui/MirrorLabel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/webview/WebView.h"

using namespace platform::ui;

namespace {

// Phone frames, in points of a 320 x 568 screen. The navigation bar takes the top of the screen,
// so the player's own view ends about 34 points above the screen's bottom.
constexpr double kPanelTop = 422;
constexpr double kPanelBottom = 534;
constexpr double kToolRowTop = 424;
constexpr double kToolRowHeight = 22;
constexpr double kChatButtonHeight = 24;
// How much the skin is darkened under the texts: under the whole screen, white text keeps 4.5:1
// even on a white skin; the top, where the light grey feed name is, gets more.
constexpr double kSkinShade = 0.6;
constexpr double kHeaderShade = 0.4; // on top of the first: 0.76 in all
struct Layout {
    double sx = 1, sy = 1;
    Rect operator()(double x, double y, double w, double h) const { return {x * sx, y * sy, w * sx, h * sy}; }
};

template <class V> std::shared_ptr<V> add(View& parent, const Rect& frame) {
    auto v = std::make_shared<V>();
    v->setFrame(frame);
    parent.addSubview(v);
    return v;
}

std::shared_ptr<Label> addLabel(View& parent, const Rect& frame,
                                TextAlignment alignment = TextAlignment::Left) {
    auto label = add<Label>(parent, frame);
    label->setTextAlignment(alignment);
    label->setNumberOfLines(1);
    setTextColor(*label, Color::white());
    return label;
}

std::shared_ptr<Button> addImageButton(View& parent, const Rect& frame, const std::string& image,
                                       const std::string& accessibleName) {
    auto b = add<Button>(parent, frame);
    b->setImage(image);
    b->setAccessibilityLabel(accessibleName);
    return b;
}

} // namespace

void FeedViewController::loadView() {
    buildInterface(userInterfaceIdiom() == UserInterfaceIdiom::Pad);
}

void FeedViewController::buildInterface(bool pad) {
    const Rect screen = mainScreenBounds();
    const Layout L{screen.width / 320.0, screen.height / 568.0};
    auto root = std::make_shared<View>();
    root->setFrame(screen);
    setBackgroundColor(*root, Color{0, 0, 0, 1});
    View& v = *root;
    auto weak = weakSelf();

    bgimage = add<ImageView>(v, screen);
    // Whatever skin lies behind, the texts keep their contrast: the skin is shaded under all of
    // them, and more under the feed's light grey name and details at the top.
    auto shade = add<View>(v, screen);
    setBackgroundColor(*shade, Color{0, 0, 0, kSkinShade});
    auto headerShade = add<View>(v, L(0, 0, 320, 112));
    setBackgroundColor(*headerShade, Color{0, 0, 0, kHeaderShade});

    // The advertising area (kept hidden).
    viewWithAd = add<View>(v, L(0, 0, 320, 50));
    viewOfAd = add<View>(*viewWithAd, L(0, 0, 320, 50));

    // Feed information.
    feedTitle = add<MarqueeLabel>(v, L(10, 6, 300, 22));
    // Until the first song the song-title label carries the feed's name; the feed title and the
    // artist appear with the first song.
    feedTitle->setAlpha(0);
    feedInfo = addLabel(v, L(10, 28, 300, 16));
    genreLabel = addLabel(v, L(10, 46, 150, 16));
    listenersLabel = addLabel(v, L(10, 62, 150, 16));
    bitrateLabel = addLabel(v, L(10, 78, 150, 16));
    for (Label* l : {feedInfo.get(), genreLabel.get(), listenersLabel.get(), bitrateLabel.get()})
        setFont(*l, {"Helvetica", pad ? 16.0 : 11.0});

    // The clock and, under it, its reflection.
    clockLabel = addLabel(v, L(165, 44, 150, 34), TextAlignment::Center);
    clockLabelReflect = add<MirrorLabel>(v, L(165, 76, 150, 34));
    setFont(*clockLabel, {"Helvetica-Bold", pad ? 44.0 : 22.0});
    setFont(*clockLabelReflect, {"Helvetica-Bold", pad ? 44.0 : 22.0});
    setTextColor(*clockLabelReflect, Color{1, 1, 1, 0.5});

    // Now playing: the information area and the song panel.
    backgroundInfo = add<ImageView>(v, L(0, 112, 320, 90));
    backgroundInfo->setHidden(!pad);
    songInfo = add<View>(v, L(0, 112, 320, 90));
    albumArtView = add<ImageView>(*songInfo, L(8, 8, 74, 74));
    albumArtView->setAccessibilityLabel("Album art");
    metadataTitle = add<MarqueeLabel>(*songInfo, L(90, 10, 222, 26));
    setTextColor(*metadataTitle, Color::white());
    metadataTitleLabel = addLabel(*songInfo, L(90, 10, 222, 26));
    // Each idiom shows its own title view; both carry the text.
    metadataTitle->setHidden(pad);
    metadataTitleLabel->setHidden(!pad);
    metadataArtist = addLabel(*songInfo, L(90, 38, 222, 20));
    metadataArtist->setAlpha(0);
    buybutton = add<Button>(*songInfo, L(90, 60, 110, 22));
    buybutton->setTitle("Buy Song");
    buybutton->setHidden(true); // shown with a song's artist: before one there is nothing to buy
    buybutton->setAction([weak] {
        if (auto self = weak.lock())
            self->buySong();
    });
    buttonInfo = add<Button>(v, L(10, 206, 90, 24));
    setTextColor(*buttonInfo, Color::white());
    openMenuButton = addImageButton(v, L(102, 206, 24, 24), "openMenuLeft.png", "Song information");
    for (Button* toggle : {buttonInfo.get(), openMenuButton.get()})
        toggle->setAction([weak] {
            if (auto self = weak.lock())
                self->toggleInfo();
        });

    // Play state.
    button = addImageButton(v, L(120, 236, 80, 80), kPlayImage, "Play");
    button->setAction([weak] {
        if (auto self = weak.lock())
            self->buttonPressed();
    });
    playInfo = addLabel(v, L(10, 318, 300, 20), TextAlignment::Center);
    setFont(*playInfo, {"Helvetica-Bold", pad ? 24.0 : 15.0});
    positionLabel = addLabel(v, L(10, 338, 300, 16), TextAlignment::Center);
    positionLabel->setText("0:00");
    leftMeter = add<LevelMeterView>(v, L(30, 356, 260, 5));
    leftMeter->setAccessibilityLabel("Left level");
    rightMeter = add<LevelMeterView>(v, L(30, 364, 260, 5));
    rightMeter->setAccessibilityLabel("Right level");
    leftMeter->setAlpha(0);
    rightMeter->setAlpha(0);
    volumeSlider = add<View>(v, L(30, 372, 260, 22));
    volumeSlider->setAccessibilityLabel("Volume");

    // The stream address (kept out of sight; the screen and the recording read it).
    downloadSourceField = add<TextField>(v, L(10, 410, 300, 24));
    downloadSourceField->setHidden(true);
    downloadSourceField->setAccessibilityLabel("Stream address");
    auto shouldReturn = [weak](TextField& field) {
        auto self = weak.lock();
        return self ? self->textFieldShouldReturn(field) : true;
    };
    downloadSourceField->setShouldReturnHandler(shouldReturn);

    // The panel switcher and, under it, the panels: frame and background, the map, the lists,
    // the chat text, and the place of the tools page (made when first shown). The panels reach
    // down to the bottom of the part of the screen that the navigation bar leaves; the chat text
    // and the tools page start under the row of tool buttons.
    segmentedControl = std::make_shared<SegmentedControl>(
        std::vector<std::string>{"Player", "Favourites", "Chat", "Map", "Tools"});
    segmentedControl->setFrame(L(10, 396, 300, 24));
    v.addSubview(segmentedControl);
    segmentedControl->setAction([weak](SegmentedControl& control) {
        if (auto self = weak.lock())
            self->segmentValueChanged(control);
    });
    const Rect panel = L(10, kPanelTop, 300, kPanelBottom - kPanelTop);
    const Rect underToolRow = L(10, kToolRowTop + kToolRowHeight + 2, 300, kPanelBottom - kToolRowTop - kToolRowHeight - 2);
    innerFrame = add<ImageView>(v, panel);
    innerBack = add<ImageView>(v, panel);
    mapView = add<MapView>(v, panel);
    mapView->setShowsUserLocation(true);
    mapView->setDelegate(this);
    tableView = add<TableView>(v, panel);
    tableViewRec = add<TableView>(v, panel);
    tableView->setAccessibilityLabel("Favorites");
    tableViewRec->setAccessibilityLabel("Recordings");
    for (TableView* t : {tableView.get(), tableViewRec.get()}) {
        t->setDataSource(this);
        t->setDelegate(this);
    }
    // The chat text leaves a strip at the bottom for the chat button it points to.
    codeInfo = add<TextView>(v, L(10, kPanelTop, 300, kPanelBottom - kPanelTop - kChatButtonHeight - 4));
    codeInfo->setAccessibilityLabel("Chat and radio codes");
    for (View* p : std::initializer_list<View*>{innerFrame.get(), innerBack.get(), mapView.get(),
                                                tableView.get(), tableViewRec.get(), codeInfo.get()})
        p->setHidden(true);

    // Tool and panel buttons along the panel's top edge.
    double x = 12;
    auto tool = [&](const std::string& name, const std::string& image, void (FeedViewController::*action)()) {
        auto b = add<Button>(v, L(x, kToolRowTop, 40, kToolRowHeight));
        b->setTitle(name);
        if (!image.empty()) {
            b->setImage(image);
            b->setAccessibilityLabel(name);
        }
        setTextColor(*b, Color::white());
        b->setHidden(true);
        if (action)
            b->setAction([weak, action] {
                if (auto self = weak.lock())
                    ((*self).*action)();
            });
        x += 42;
        return b;
    };
    backButton = tool("Back", "BackButton.png", &FeedViewController::toolsBack);
    // The maker's button opens the maker's web site; it shows alone on the player panel.
    quillfenButton = tool("Quillfen Site", "", &FeedViewController::showQuillfen);
    quillfenButton->setFrame(L(12, kToolRowTop, 96, kToolRowHeight));
    timeButton = tool("Clock", "showTime.png", &FeedViewController::toggleTime);
    // The chat text says "press the blue button on the bottom-right": this is that button.
    chatButton = tool("Open Chat", "", &FeedViewController::openChat);
    chatButton->setFrame(L(214, kPanelBottom - kChatButtonHeight - 2, 92, kChatButtonHeight));
    chatButton->setTitlePlateColor(Color{0, 90.0 / 255, 200.0 / 255, 1});
    timerButton = tool("Sleep timer", "icon_alarm-clock.png", &FeedViewController::showTimer);
    sirenButton = tool("Siren", "playSiren.png", &FeedViewController::playUSPoliceSiren);
    recordButton = tool("Recordings", "record.png", &FeedViewController::showTime);
    // The timer page and the recordings list are on or off: screen readers hear which.
    timerButton->setSelected(false);
    recordButton->setSelected(false);
    // The player panel is the one selected at the start.
    quillfenButton->setHidden(false);
    // The tools page sits under the row of tool buttons, and comes after them for Tab.
    toolsHolder_ = add<View>(v, underToolRow);

    // Recording: the recording bar and the rename bar (FeedViewControllerRecording.cpp).
    setView(root);
    installRecordingInterface(L.sx, L.sy);

    if (pad) {
        backgroundInfo->setImage("gradientfill.png");
        backgroundInfo->setAlpha(0.25);
    }
}
