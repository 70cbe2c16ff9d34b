// What a screen reader gets from each kind of view, read in-process through QAccessible: names,
// roles, values, and the actions that let it press buttons.
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LevelMeterView.h"
#include "platform/ui/MapView.h"
#include "platform/ui/MarqueeLabel.h"
#include "platform/ui/MirrorLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/TextField.h"
#include "platform/ui/VolumeView.h"
#include "platform/ui/Window.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/AccessibleTree.h"
#include "ForeignObjects.h"

#include <QAccessibleValueInterface>
#include <QBuffer>
#include <QImage>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

constexpr double kWait = 30.0; // generous: a loaded 2-core machine

// A shown host for the views under test: a hidden window would make every node invisible.
class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_shared<View>();
        host->setFrame({0, 0, 320, 480});
        host->widget()->show();
    }
    template <class V> std::shared_ptr<V> add(std::shared_ptr<V> view, const Rect& frame) {
        view->setFrame(frame);
        host->addSubview(view);
        return view;
    }
    static QAccessibleInterface* of(const View& view) {
        return QAccessible::queryAccessibleInterface(view.widget());
    }
    std::shared_ptr<View> host;
};

TEST_F(AccessibilityTest, TextViewsExposeTheirTextAsStaticText) {
    auto label = add(std::make_shared<Label>("Streaming LIVE"), {0, 0, 200, 20});
    auto mirror = add(std::make_shared<MirrorLabel>(), {0, 20, 200, 20});
    mirror->setText("12:34");
    for (const auto& [view, text] : std::vector<std::pair<View*, std::string>>{
             {label.get(), "Streaming LIVE"}, {mirror.get(), "12:34"}}) {
        QAccessibleInterface* a = of(*view);
        ASSERT_TRUE(a) << text;
        EXPECT_EQ(a->role(), QAccessible::StaticText) << text;
        EXPECT_EQ(a11y::text(a), text);
    }
    label->setText("Buffering");
    EXPECT_EQ(a11y::text(of(*label)), "Buffering");
    // Drawn mirrored it is the reflection of a clock above it: read once, not twice.
    mirror->setFlippedVertically(true);
    EXPECT_FALSE(a11y::shown(of(*mirror)));
    EXPECT_TRUE(a11y::names(host->widget(), QAccessible::StaticText) == std::vector<std::string>{"Buffering"});
}

// Qt asks our factories about every object, also those of libraries built without type
// information (the web engine's); they get Qt's own interfaces and nothing crashes.
TEST_F(AccessibilityTest, ObjectsOfOtherLibrariesGetQtsOwnInterfaces) {
    auto meter = add(std::make_shared<LevelMeterView>(), {0, 0, 100, 5}); // installs the factories
    auto image = add(std::make_shared<ImageView>(), {0, 10, 10, 10});
    auto marquee = add(std::make_shared<MarqueeLabel>(), {0, 20, 100, 20});
    auto mirror = add(std::make_shared<MirrorLabel>(), {0, 40, 100, 20});
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Row");
    QWidget* widget = makeForeignWidget(host->widget());
    widget->show();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->object(), widget);
    EXPECT_EQ(a->role(), QAccessible::Client);
    QObject* object = makeForeignObject(host->widget());
    QAccessible::queryAccessibleInterface(object); // Qt has none for a plain object
    delete object;
    delete widget;
}

TEST_F(AccessibilityTest, MarqueeExposesItsWholeTextWhileItScrolls) {
    auto marquee = add(std::make_shared<MarqueeLabel>(), {0, 0, 60, 20});
    const std::string title = "A song title far too long for sixty points - Some Artist";
    marquee->setText(title);
    ASSERT_TRUE(marquee->isScrolling());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return marquee->scrollOffset() > 5; }, kWait));
    QAccessibleInterface* a = of(*marquee);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a11y::text(a), title);
    marquee->setText("Short");
    EXPECT_EQ(a11y::text(of(*marquee)), "Short");
}

TEST_F(AccessibilityTest, ButtonsAreNamedByTitleOrByWhatTheImageDoesAndCanBePressed) {
    int taps = 0;
    auto titled = add(std::make_shared<Button>(), {0, 0, 100, 30});
    titled->setTitle("Buy Song");
    titled->setAction([&] { ++taps; });
    auto image = add(std::make_shared<Button>(), {0, 40, 80, 80});
    image->setImage("playButton.png");
    image->setAccessibilityLabel("Play");
    image->setAction([&] { taps += 10; });

    QAccessibleInterface* a = of(*titled);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a11y::text(a), "Buy Song");
    EXPECT_TRUE(a11y::press(a, [&] { return taps == 1; }));

    QAccessibleInterface* b = of(*image);
    EXPECT_EQ(b->role(), QAccessible::Button);
    EXPECT_EQ(a11y::text(b), "Play");
    // The picture changes with the state; so does the name, and the turning does not hide it.
    image->setImage("loading.png");
    image->setAccessibilityLabel("Loading");
    image->addRotationAnimation(2.0, nullptr);
    EXPECT_EQ(a11y::text(of(*image)), "Loading");
    image->removeAllAnimations();
    EXPECT_TRUE(a11y::press(of(*image), [&] { return taps == 11; }));
    EXPECT_TRUE(a11y::silentControls(host->widget()).empty());

    // An image button the screen did not name is a fault the walk reports.
    auto unnamed = add(std::make_shared<Button>(), {0, 130, 24, 24});
    unnamed->setImage("openMenuLeft.png");
    EXPECT_EQ(a11y::silentControls(host->widget()).size(), 1u);
}

TEST_F(AccessibilityTest, MetersAndVolumeExposeTheirValues) {
    auto meter = add(std::make_shared<LevelMeterView>(), {0, 0, 260, 5});
    meter->setAccessibilityLabel("Left level");
    meter->setAlpha(0.25);
    auto volume = add(std::make_shared<VolumeView>(), {0, 10, 260, 24});
    volume->setValue(0.4);

    QAccessibleInterface* m = of(*meter);
    ASSERT_TRUE(m && m->valueInterface());
    EXPECT_EQ(a11y::text(m), "Left level");
    EXPECT_DOUBLE_EQ(m->valueInterface()->currentValue().toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(m->valueInterface()->minimumValue().toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(m->valueInterface()->maximumValue().toDouble(), 1.0);
    EXPECT_EQ(a11y::text(m, QAccessible::Value), "0.25");
    meter->setAlpha(0);
    EXPECT_DOUBLE_EQ(m->valueInterface()->currentValue().toDouble(), 0.0);

    // The volume is a percentage of full.
    QAccessibleInterface* v = of(*volume);
    ASSERT_TRUE(v && v->valueInterface());
    EXPECT_EQ(v->role(), QAccessible::Slider);
    EXPECT_EQ(a11y::text(v), "Volume");
    EXPECT_EQ(v->valueInterface()->currentValue().toInt(), 40);
    EXPECT_EQ(v->valueInterface()->maximumValue().toInt(), 100);
    // A screen reader can set it too, and the setting follows.
    v->valueInterface()->setCurrentValue(75);
    EXPECT_DOUBLE_EQ(VolumeView::outputVolume(), 0.75);
}

TEST_F(AccessibilityTest, TextFieldExposesItsNameAndContent) {
    auto field = add(std::make_shared<TextField>(), {0, 0, 300, 24});
    field->setAccessibilityLabel("Stream address");
    field->setText("http://127.0.0.1:8000/live");
    QAccessibleInterface* a = of(*field);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_EQ(a11y::text(a), "Stream address");
    EXPECT_EQ(a11y::text(a, QAccessible::Value), "http://127.0.0.1:8000/live");
    field->setText("");
    EXPECT_EQ(a11y::text(a, QAccessible::Value), "");
}

TEST_F(AccessibilityTest, PicturesAndTheMapSayWhatTheyShow) {
    struct Pin : MapAnnotation {
        Coordinate coordinate() const override { return {41.5, -87.25}; }
        std::string title() const override { return "County Fire"; }
        std::string subtitle() const override { return "Fire - 12 Listeners"; }
    };
    auto art = add(std::make_shared<ImageView>("noSong.png"), {0, 0, 74, 74});
    art->setAccessibilityLabel("Album art");
    auto map = add(std::make_shared<MapView>(), {0, 80, 300, 150});
    map->addAnnotation(std::make_shared<Pin>());

    QAccessibleInterface* a = of(*art);
    EXPECT_EQ(a->role(), QAccessible::Graphic);
    EXPECT_EQ(a11y::text(a), "Album art");
    QAccessibleInterface* m = of(*map);
    EXPECT_EQ(a11y::text(m), "Map");
    EXPECT_NE(a11y::text(m, QAccessible::Description).find("County Fire"), std::string::npos);
}

// The keyboard and a screen reader reach the pin: a focusable button named by the feed, which
// Return (or the reader's press) opens and closes; the callout's text is readable.
TEST_F(AccessibilityTest, TheMapPinIsAFocusableNamedButtonWhoseCalloutIsRead) {
    struct Pin : MapAnnotation {
        Coordinate coordinate() const override { return {41.5, -87.25}; }
        std::string title() const override { return "County Fire"; }
        std::string subtitle() const override { return "Fire - 12 Listeners - 16 kbps"; }
    };
    auto map = add(std::make_shared<MapView>(), {0, 80, 300, 150});
    map->addAnnotation(std::make_shared<Pin>());
    QAccessibleInterface* pin = a11y::find(map->widget(), QAccessible::Button, "County Fire");
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(pin->state().focusable);
    auto calloutShown = [&] {
        return a11y::find(map->widget(), QAccessible::StaticText, "Fire - 12 Listeners - 16 kbps") != nullptr &&
               a11y::find(map->widget(), QAccessible::StaticText, "County Fire") != nullptr;
    };
    EXPECT_FALSE(calloutShown());

    auto* button = qobject_cast<QWidget*>(pin->object());
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(button, &returnKey);
    EXPECT_TRUE(map->isCalloutShown());
    EXPECT_TRUE(platform::runMainLoopUntil(calloutShown, kWait));
    // Return again (or Escape) closes it; a screen reader's press opens it again.
    QApplication::sendEvent(button, &returnKey);
    EXPECT_FALSE(map->isCalloutShown());
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return !calloutShown(); }, kWait));
    EXPECT_TRUE(a11y::press(pin, calloutShown));
}

// Rows with text and detail; the table's rows are reached from the table itself.
class Rows : public TableViewDataSource {
public:
    std::vector<std::pair<std::string, std::string>> rows{{"Favorites", ""}, {"County Fire", "12"}};
    int numberOfSectionsInTableView(TableView&) override { return 1; }
    int numberOfRowsInSection(TableView&, int) override { return int(rows.size()); }
    std::string titleForHeaderInSection(TableView&, int) override { return "Menu"; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Row");
        cell->textLabel().setText(rows[size_t(ip.row)].first);
        cell->detailTextLabel().setText(rows[size_t(ip.row)].second);
        return cell;
    }
};

TEST_F(AccessibilityTest, TableRowsAreReachableByTheirText) {
    Rows rows;
    auto table = add(std::make_shared<TableView>(), {0, 0, 320, 400});
    table->setDataSource(&rows);
    table->reloadData();

    EXPECT_EQ(a11y::names(table->widget(), QAccessible::ListItem),
              (std::vector<std::string>{"Favorites", "County Fire, 12"}));
    EXPECT_NE(a11y::find(table->widget(), QAccessible::StaticText, "Menu"), nullptr); // the header
    // A row whose text changes after it was laid out announces the new text.
    auto first = table->cellForRowAtIndexPath({0, 0});
    first->textLabel().setText("Faves");
    EXPECT_EQ(a11y::text(of(*first)), "Faves");
    // A status picture is read by the name the screen gave it, and only while it is shown.
    first->imageView().setAccessibilityLabel("Online");
    EXPECT_EQ(a11y::text(of(*first)), "Faves");
    QImage dot(4, 4, QImage::Format_ARGB32);
    dot.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && dot.save(&buffer, "PNG"));
    ASSERT_TRUE(first->imageView().setImageData(png.toStdString()));
    EXPECT_EQ(a11y::text(of(*first)), "Faves, Online");
    // A screen reader opens a row as a click does, and finds it where it is drawn.
    struct Taps : TableViewDelegate {
        std::vector<IndexPath> taps;
        void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { taps.push_back(ip); }
    } taps;
    table->setDelegate(&taps);
    QAccessibleInterface* second = of(*table->cellForRowAtIndexPath({0, 1}));
    EXPECT_TRUE(a11y::press(second, [&] { return !taps.taps.empty(); }));
    EXPECT_EQ(taps.taps, (std::vector<IndexPath>{{0, 1}}));
    const QRect where = second->rect();
    EXPECT_EQ(where.size(), table->cellForRowAtIndexPath({0, 1})->widget()->size());
    EXPECT_EQ(where.topLeft(), table->cellForRowAtIndexPath({0, 1})->widget()->mapToGlobal(QPoint(0, 0)));
    table->setDelegate(nullptr);
    table->setDataSource(nullptr);
}

// A long list: a screen reader finds every row, also those far below the fold that have no
// cell yet, reads them, and can move to them or press them.
TEST_F(AccessibilityTest, RowsBelowTheFoldAreInTheListAndCanBeReachedAndPressed) {
    struct Long : TableViewDataSource, TableViewDelegate {
        std::vector<IndexPath> taps;
        int numberOfRowsInSection(TableView&, int) override { return 200; }
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
            auto cell = table.dequeueReusableCellWithIdentifier("Row");
            if (!cell)
                cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Row");
            cell->textLabel().setText("Feed " + std::to_string(ip.row + 1));
            return cell;
        }
        void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { taps.push_back(ip); }
    } rows;
    auto table = add(std::make_shared<TableView>(), {0, 0, 320, 300});
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    table->reloadData();
    ASSERT_FALSE(table->cellForRowAtIndexPath({0, 180})) << "far below the fold has no cell";

    QAccessibleInterface* list = a11y::find(table->widget(), QAccessible::List, "");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 200);
    QAccessibleInterface* far = list->child(180);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->role(), QAccessible::ListItem);
    EXPECT_EQ(a11y::text(far), "Feed 181");
    EXPECT_EQ(list->indexOfChild(far), 180);
    EXPECT_GT(far->rect().height(), 0);
    EXPECT_EQ(list->child(200), nullptr);
    // Pressing it opens it, and it comes into view with the keyboard on it.
    EXPECT_TRUE(a11y::press(far, [&] { return !rows.taps.empty(); }));
    EXPECT_EQ(rows.taps, (std::vector<IndexPath>{{0, 180}}));
    auto shown = table->cellForRowAtIndexPath({0, 180});
    ASSERT_TRUE(shown);
    EXPECT_EQ(list->child(180)->object(), shown->widget());
    table->setDelegate(nullptr);
    table->setDataSource(nullptr);
}

TEST(AccessibilityNavigationTest, BarTitleAndButtonsAreReachableAndPressable) {
    auto root = std::make_shared<ViewController>();
    root->setTitle("Menu");
    auto nav = std::make_shared<NavigationController>(root);
    Window window;
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    int adds = 0;
    auto second = std::make_shared<ViewController>();
    second->setTitle("Corvane");
    second->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("Add", [&] { ++adds; }));
    nav->pushViewController(second, false);

    QWidget* top = window.widget();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(top)->role(), QAccessible::Window); // a frame
    EXPECT_NE(a11y::find(top, QAccessible::StaticText, "Corvane"), nullptr);
    EXPECT_EQ(a11y::names(top, QAccessible::Button), (std::vector<std::string>{"Menu", "Add"}));
    EXPECT_TRUE(a11y::silentControls(top).empty());
    EXPECT_TRUE(a11y::press(a11y::find(top, QAccessible::Button, "Add"), [&] { return adds == 1; }));
    ASSERT_TRUE(a11y::press(a11y::find(top, QAccessible::Button, "Menu"),
                            [&] { return nav->topViewController() == root && !nav->isTransitioning(); }));
    EXPECT_NE(a11y::find(top, QAccessible::StaticText, "Menu"), nullptr);
    EXPECT_TRUE(a11y::names(top, QAccessible::Button).empty());
}

TEST(AccessibilityAlertTest, AlertExposesTitleMessageAndButtons) {
    struct Delegate : AlertViewDelegate {
        std::vector<int> clicked;
        void clickedButtonAtIndex(AlertView&, int index) override { clicked.push_back(index); }
    };
    Window window;
    window.setRootViewController(std::make_shared<ViewController>());
    window.makeKeyAndVisible();
    auto delegate = std::make_shared<Delegate>();
    auto alert =
        AlertView::create("Stream Error", "The stream could not be played.", delegate, "OK", {"Retry"});
    alert->show();
    auto* box = window.widget()->findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return box->isVisible(); }, kWait));

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
    EXPECT_EQ(a11y::text(a), "Stream Error");
    EXPECT_EQ(a11y::text(a, QAccessible::Description), "The stream could not be played.");
    EXPECT_NE(a11y::find(box, QAccessible::StaticText, "The stream could not be played."), nullptr);
    auto buttons = a11y::names(box, QAccessible::Button);
    std::sort(buttons.begin(), buttons.end()); // the desktop style decides their order
    EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Retry"}));
    EXPECT_TRUE(a11y::silentControls(box).empty());
    EXPECT_TRUE(a11y::press(a11y::find(box, QAccessible::Button, "Retry"),
                            [&] { return !delegate->clicked.empty(); }));
    EXPECT_EQ(delegate->clicked, (std::vector<int>{1}));
    EXPECT_FALSE(alert->isVisible());
}

} // namespace

namespace {
double relativeLuminance(QColor c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(QColor a, QColor b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

// Texts the views draw in their own colours keep 4.5:1 on their background: a row's grey detail
// line on the white rows, and the hint in an empty text field on the field's light or dark base.
TEST_F(AccessibilityTest, OwnTextColoursKeepTheirContrast) {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Row");
    cell->detailTextLabel().setText("128 kbps - 910 listeners");
    const QColor detail = cell->detailTextLabel().widget()->palette().color(QPalette::WindowText);
    EXPECT_GE(contrast(detail, Qt::white), 4.5) << detail.name().toStdString();

    auto field = add(std::make_shared<TextField>(), {10, 10, 200, 30});
    field->setPlaceholder("My feed");
    for (const Color& base : {Color::white(), Color{0.1, 0.1, 0.1, 1}}) {
        setBackgroundColor(*field, base);
        const QPalette p = field->widget()->palette();
        EXPECT_GE(contrast(p.color(QPalette::PlaceholderText), p.color(QPalette::Base)), 4.5)
            << p.color(QPalette::PlaceholderText).name().toStdString() << " on "
            << p.color(QPalette::Base).name().toStdString();
    }
}

// A view faded out to nothing is not on screen: neither it nor its buttons take the focus, and
// screen readers do not find it showing; faded in again, all are back.
TEST_F(AccessibilityTest, AFullyTransparentViewTakesNoFocusAndIsNotRead) {
    auto panel = add(std::make_shared<View>(), {0, 0, 320, 90});
    auto buy = std::make_shared<Button>();
    buy->setTitle("Buy Song");
    buy->setFrame({90, 60, 110, 22});
    panel->addSubview(buy);
    auto other = add(std::make_shared<Button>(), {10, 200, 80, 24});
    other->setTitle("Other");
    panel->setAlpha(0);
    EXPECT_FALSE(panel->isHidden()); // what the program set stays
    QWidget* b = buy->widget();
    EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(of(*buy)->state().invisible);
    b->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(b->hasFocus());
    panel->setAlpha(0.4); // on its way in: seen, so reachable
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(of(*buy)->state().invisible);
    // Hidden by the program stays hidden whatever the alpha.
    panel->setHidden(true);
    panel->setAlpha(1);
    EXPECT_FALSE(b->isVisible());
    panel->setHidden(false);
    EXPECT_TRUE(b->isVisible());
    // A view not yet put anywhere does not become a window of its own.
    auto loose = std::make_shared<View>();
    loose->setAlpha(0);
    loose->setAlpha(1);
    EXPECT_FALSE(loose->widget()->isVisible());
}
