// The keyboard on every kind of button: Return and Enter press the focused one once, as Space
// does, and a focused control shows the focus ring.
#include "platform/ui/KeyboardUse.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/MapView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/VolumeView.h"
#include "platform/ui/dialogs/ActionSheet.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Each test builds its controls as subviews of one 320x200 root, after installKeyboardUse has run.
class KeyboardUseTest : public ::testing::Test {
protected:
    void SetUp() override {
        installKeyboardUse();
        root = std::make_shared<View>();
        root->setFrame({0, 0, 320, 200});
        // The root stays white unless a test changes it. The styled-button test turns it grey.
        setBackgroundColor(*root, Color::white());
    }
    void TearDown() override {
        // Closes every visible top-level window a test left open, except the root's own. Without
        // this, a later test's shownDialog could pick up a stale dialog.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != root->widget())
                w->close();
    }
    // The sheet's dialog once it shows, or null when none showed.
    static QDialog* shownDialog() {
        // If more than one dialog is visible, the last one in topLevelWidgets order is the one
        // returned.
        QDialog* dialog = nullptr;
        // Polls the event loop for up to 10 seconds. A sheet's dialog may appear only after queued
        // events have run.
        platform::runMainLoopUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }, 10.0);
        return dialog;
    }
    // Activates the window before setting focus, because Qt gives keyboard focus only inside the
    // active window. Each step is waited for up to 10 seconds.
    void showAndFocus(QWidget* w) {
        QWidget* window = w->window();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return window->isActiveWindow(); }, 10.0));
        // Focus is given with the reason a Tab press would carry, which is how a keyboard user
        // reaches the control.
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return w->hasFocus(); }, 10.0));
    }
    static bool showsRing(QWidget* w) {
        // RGB32 makes pixel() return 0xffRRGGBB. Masking with 0xffffff compares colour only, and
        // one exactly matching pixel anywhere counts as a ring.
        const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xffffff) == kFocusRingColor)
                    return true;
        return false;
    }
    std::shared_ptr<View> root;
};

// Keeps every clicked index in order, so a double press or a wrong button shows as a different
// vector.
struct Recorder : ActionSheetDelegate {
    std::vector<int> clicks;
    void clickedButtonAtIndex(ActionSheet&, int index) override { clicks.push_back(index); }
};

} // namespace

TEST_F(KeyboardUseTest, ReturnAndEnterPressTheFocusedButtonOnce) {
    auto image = std::make_shared<Button>();
    image->setImage("playButton.png");
    image->setFrame({10, 10, 40, 40});
    auto titled = std::make_shared<Button>();
    titled->setTitle("Buy Song");
    titled->setFrame({60, 10, 100, 24});
    // Each control has its own counter. A key that reached the wrong control therefore raises the
    // wrong count.
    int imagePresses = 0, titlePresses = 0, barPresses = 0;
    image->setAction([&] { ++imagePresses; });
    titled->setAction([&] { ++titlePresses; });
    auto bar = std::make_shared<Toolbar>();
    bar->setFrame({0, 100, 320, 32});
    // The item is not a view itself. Its QPushButton is looked up under the toolbar's widget
    // further down.
    bar->addItem(std::make_shared<BarButtonItem>("Rename", [&] { ++barPresses; }));
    for (auto& v : std::initializer_list<std::shared_ptr<View>>{image, titled, bar})
        root->addSubview(v);

    struct Case {
        QWidget* widget;
        int* presses;
    };
    // The toolbar holds one item, so the first QPushButton found is the Rename button.
    auto* barButton = bar->widget()->findChild<QPushButton*>();
    ASSERT_TRUE(barButton);
    // For each control the count must go 1, 2, 3 after Return, keypad Enter and Space, and stay 3
    // after Ctrl+Return.
    for (const Case& c : {Case{image->widget(), &imagePresses}, Case{titled->widget(), &titlePresses},
                          Case{barButton, &barPresses}}) {
        showAndFocus(c.widget);
        QTest::keyClick(c.widget, Qt::Key_Return);
        // The class name in the message tells which of the three controls failed.
        EXPECT_EQ(*c.presses, 1) << c.widget->metaObject()->className();
        // A numeric pad's Enter key arrives as Key_Enter with KeypadModifier, so it is sent that
        // way here.
        QTest::keyClick(c.widget, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(*c.presses, 2);
        QTest::keyClick(c.widget, Qt::Key_Space);
        EXPECT_EQ(*c.presses, 3);
        // Return with a modifier is a shortcut of someone else's, not a press.
        QTest::keyClick(c.widget, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(*c.presses, 3);
    }
}

// The sheet has a Cancel button and two others. Return on the focused buttons[1] must report index
// 1 to the delegate, not the first button's index.
TEST_F(KeyboardUseTest, ReturnPressesTheFocusedSheetButtonNotTheFirst) {
    auto delegate = std::make_shared<Recorder>();
    auto sheet = ActionSheet::create("Station", delegate, "Cancel", {"Add to Favorites", "Share"});
    root->widget()->show();
    sheet->showInView(*root);
    QDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    const auto buttons = dialog->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    showAndFocus(buttons[1]);
    QTest::keyClick(buttons[1], Qt::Key_Return);
    // Exactly one record: the focused button was pressed, and only once.
    EXPECT_EQ(delegate->clicks, (std::vector<int>{1}));
}

TEST_F(KeyboardUseTest, ADialogsDefaultButtonIsPressedOnceAndTextFieldsKeepTheirReturn) {
    QMessageBox box(QMessageBox::Information, "Title", "Text", QMessageBox::Ok | QMessageBox::Cancel);
    int clicks = 0;
    // Counts every buttonClicked signal. A Return handled both by the focused button and by the
    // box would show as 2.
    QObject::connect(&box, &QMessageBox::buttonClicked, [&] { ++clicks; });
    box.show();
    QAbstractButton* cancel = box.button(QMessageBox::Cancel);
    showAndFocus(cancel);
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    // The focused Cancel is the button pressed, not the box's other button.
    EXPECT_EQ(box.clickedButton(), cancel);

    auto field = std::make_shared<TextField>();
    field->setFrame({10, 60, 200, 30});
    root->addSubview(field);
    int returns = 0;
    // The handler counts each time the field is asked about Return. Returning true accepts it.
    field->setShouldReturnHandler([&](TextField&) {
        ++returns;
        return true;
    });
    showAndFocus(field->widget());
    QTest::keyClick(field->widget(), Qt::Key_Return);
    // Return reached the field's own handler exactly once, rather than being taken as a button
    // press.
    EXPECT_EQ(returns, 1);
}

// Six controls are checked, including a bare QPushButton made without the platform views. The ring
// must show for plain Qt widgets too.
TEST_F(KeyboardUseTest, FocusedControlsShowTheRing) {
    auto image = std::make_shared<Button>();
    image->setImage("playButton.png");
    image->setFrame({10, 10, 80, 80});
    auto titled = std::make_shared<Button>();
    titled->setTitle("Save");
    titled->setFrame({100, 10, 100, 40});
    auto volume = std::make_shared<VolumeView>();
    volume->setFrame({10, 100, 260, 24});
    auto text = std::make_shared<TextView>();
    text->setFrame({10, 130, 260, 60});
    text->setText("You can now chat with other listeners.");
    auto map = std::make_shared<MapView>(); // no tile address: a light grid under the ring
    map->setFrame({10, 200, 260, 100});
    // Owned and deleted by the root widget as its Qt child.
    auto plain = new QPushButton("Top 100", root->widget());
    plain->setGeometry(210, 10, 100, 30);
    for (auto& v : std::initializer_list<std::shared_ptr<View>>{image, titled, volume, text, map})
        root->addSubview(v);
    for (QWidget* w : {image->widget(), titled->widget(), volume->widget(), text->widget(), map->widget(),
                       static_cast<QWidget*>(plain)}) {
        showAndFocus(w);
        EXPECT_TRUE(showsRing(w)) << w->metaObject()->className();
        // Moving focus to the root takes it from w. The next grab must then show no ring pixel at
        // all.
        root->widget()->setFocus();
        EXPECT_FALSE(showsRing(w)) << w->metaObject()->className();
    }
}

// Buttons with a look of their own (the toolbars' and the dark action sheet's) show the same
// dark-yellow-dark ring as every other control, inside their edge, and focus changes nothing
// under it: the label keeps its room.
TEST_F(KeyboardUseTest, StyledButtonsShowTheSameRingWithoutSqueezingTheirLabel) {
    auto bar = std::make_shared<Toolbar>();
    bar->setFrame({0, 100, 320, 32});
    bar->addItem(std::make_shared<BarButtonItem>("Rename", [] {}));
    root->addSubview(bar);
    auto* barButton = bar->widget()->findChild<QPushButton*>();
    ASSERT_TRUE(barButton);

    auto delegate = std::make_shared<Recorder>();
    auto sheet = ActionSheet::create("Recording", delegate, "Cancel", {"Email", "Play"});
    sheet->setActionSheetStyle(ActionSheetStyle::BlackTranslucent);
    root->widget()->show();
    sheet->showInView(*root);
    QDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    // value(1) yields null when the dialog has fewer than two buttons. The ASSERT then stops the
    // test instead of dereferencing.
    auto* sheetButton = dialog->findChildren<QPushButton*>().value(1);
    ASSERT_TRUE(sheetButton);
    auto text = std::make_shared<TextView>(); // the chat text
    text->setFrame({10, 140, 260, 50});
    text->setText("You can now chat with other listeners.");
    root->addSubview(text);
    // The colour changes before the checks below, so they run on a grey root instead of the
    // fixture's white one.
    setBackgroundColor(*root, Color{0.3, 0.3, 0.3, 1});

    for (QWidget* b : std::initializer_list<QWidget*>{barButton, sheetButton, text->widget()}) {
        showAndFocus(b);
        const QImage focused = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // On a row through the middle, the four leftmost pixels must read edge, ring, ring, edge.
        // That is a ring two pixels wide lying inside the widget's own edge.
        const int y = focused.height() / 2;
        const std::string what = b->metaObject()->className();
        EXPECT_EQ(focused.pixel(0, y) & 0xffffff, kFocusRingEdgeColor) << what;
        EXPECT_EQ(focused.pixel(1, y) & 0xffffff, kFocusRingColor) << what;
        EXPECT_EQ(focused.pixel(2, y) & 0xffffff, kFocusRingColor) << what;
        EXPECT_EQ(focused.pixel(3, y) & 0xffffff, kFocusRingEdgeColor) << what;
        b->clearFocus();
        // Waits until focus has really left before grabbing the unfocused image.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !b->hasFocus(); }, 10.0));
        const QImage plain = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Same size focused and unfocused: focus did not grow or shrink the widget.
        ASSERT_EQ(plain.size(), focused.size());
        EXPECT_FALSE(showsRing(b)) << what;
        // (The text shows a blinking cursor while focused: its frame alone is compared.)
        const int inset = qobject_cast<QPushButton*>(b) ? 4 : 0;
        const QRect inside = inset ? plain.rect().adjusted(4, 4, -4, -4) : QRect();
        if (inset)
            EXPECT_EQ(plain.copy(inside), focused.copy(inside)) << what << ": focus changed what lies inside the ring";
        else
            EXPECT_EQ(text->widget()->contentsRect(), QRect(4, 4, b->width() - 8, b->height() - 8)) << what;
    }
    // Closes the sheet without animation before the test ends.
    sheet->dismissWithClickedButtonIndex(2, false);
}

// Tab follows the order the views were added in, also for a view put into its place later (a
// page made when its panel is first shown): not after every other control of the screen.
TEST_F(KeyboardUseTest, AViewAddedLaterTakesItsPlaceInTheTabOrder) {
    auto first = std::make_shared<Button>();
    first->setTitle("First");
    // The holder is still empty when it takes its place between first and last. Its button is
    // added only afterwards.
    auto holder = std::make_shared<View>();
    auto last = std::make_shared<Button>();
    last->setTitle("Last");
    for (auto& v : std::initializer_list<std::shared_ptr<View>>{first, holder, last})
        root->addSubview(v);
    auto later = std::make_shared<Button>();
    later->setTitle("Later");
    holder->addSubview(later);
    // Walks nextInFocusChain to the first widget that accepts Tab focus, skipping the holders. It
    // returns null after a full circle without one.
    auto nextStop = [](QWidget* from) {
        for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    // The later button comes right after first and before last, following the order the holder was
    // added in.
    EXPECT_EQ(nextStop(first->widget()), later->widget());
    EXPECT_EQ(nextStop(later->widget()), last->widget());
}
