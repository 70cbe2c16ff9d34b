// The dialogs and bars the screens offer their actions through: action sheet, activity sheet,
// mail composer, picture picker and toolbar, driven as users and screen readers drive them.
#include "AccessibleTree.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/dialogs/ActionSheet.h"
#include "platform/ui/dialogs/ActivitySheet.h"
#include "platform/ui/dialogs/ImagePicker.h"
#include "platform/ui/dialogs/MailComposer.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Records each clicked button as a pair of the sheet's tag and the button index, in click order,
// so a test can tell which sheet a click came from and that it arrived only once.
class SheetRecorder : public ActionSheetDelegate {
public:
    void clickedButtonAtIndex(ActionSheet& sheet, int index) override { clicks.push_back({sheet.tag(), index}); }
    std::vector<std::pair<int, int>> clicks;
};

// Scans the visible top-level widgets first, then every widget, so a dialog that has a parent
// window is found too; returns null when no dialog is visible, which the tests stop on with an
// assertion.
QDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            return d;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

TEST(ActionSheet, ButtonsInOrderCancelLastOneClickOneAction) {
    // A sheet is shown in a view, so each test first builds a shown window whose root controller
    // supplies that view.
    Window window;
    auto screen = std::make_shared<ViewController>();
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    auto root = screen->view();
    auto delegate = std::make_shared<SheetRecorder>();
    {
        // The sheet's pointer goes out of scope when this block ends, yet visibleSheets() still
        // returns it afterwards, so a shown sheet stays reachable without the caller holding it.
        auto sheet = ActionSheet::create("", delegate, "Cancel", {"One", "Two"});
        sheet->setTag(2);
        sheet->setActionSheetStyle(ActionSheetStyle::BlackTranslucent);
        sheet->showInView(*root);
    }
    auto shown = ActionSheet::visibleSheets();
    ASSERT_EQ(shown.size(), 1u);
    // The cancel title, given separately, is placed after the other buttons: with two others it
    // takes index 2.
    EXPECT_EQ(shown[0]->buttonTitles(), (std::vector<std::string>{"One", "Two", "Cancel"}));
    EXPECT_EQ(shown[0]->cancelButtonIndex(), 2);

    // A screen reader reads and presses the buttons; a second press reaches nothing.
    QDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(a11y::silentControls(dialog).empty());
    EXPECT_EQ(a11y::names(dialog, QAccessible::Button), (std::vector<std::string>{"One", "Two", "Cancel"}));
    QAccessibleInterface* two = a11y::find(dialog, QAccessible::Button, "Two");
    // press waits until the condition holds; pressing Two reports index 1 under tag 2.
    ASSERT_TRUE(a11y::press(two, [&] { return !delegate->clicks.empty(); }));
    // A second dismissal after the press adds no click: the recorder still holds only the pair
    // from Two, and the sheet has left the shown list.
    shown[0]->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(delegate->clicks, (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_TRUE(ActionSheet::visibleSheets().empty());

    // Escape chooses Cancel.
    ActionSheet::create("Share", delegate, "Cancel", {"A"})->showInView(*root);
    // A dialog is only looked for when the sheet actually shows, so a sheet that fails to show
    // ends the test at the assertion.
    dialog = ActionSheet::visibleSheets().empty() ? nullptr : openDialog();
    ASSERT_TRUE(dialog);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &escape);
    // No tag was set on this sheet, so its click carries tag 0; with the single button A, Cancel
    // sits at index 1, and Escape reports that index.
    EXPECT_EQ(delegate->clicks.back(), (std::pair<int, int>{0, 1}));
    EXPECT_TRUE(ActionSheet::visibleSheets().empty());
}

namespace {
// Hands out four items in turn, one per request, cycling with asked: nothing, a text, a link and
// an empty text. asked counts the requests, so a test can check each item was asked for exactly
// once.
class Items : public ActivityItemSource {
public:
    ActivityItem activityViewControllerPlaceholderItem(ActivitySheet&) override { return ActivityItem::text(""); }
    ActivityItem itemForActivityType(ActivitySheet&, ActivityType) override {
        static const std::vector<ActivityItem> items = {ActivityItem::none(), ActivityItem::text("Listen"),
                                                        ActivityItem::url("http://127.0.0.1/x"),
                                                        ActivityItem::text("")};
        // asked wraps modulo 4, so the fifth request (asked = 4) would return the first item, the
        // empty one, again.
        return items[size_t(asked++ % 4)];
    }
    int asked = 0;
};
} // namespace

TEST(ActivitySheet, AsksEveryItemOnceAndShares) {
    Window window;
    auto screen = std::make_shared<ViewController>();
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    auto root = screen->view();
    auto source = std::make_shared<Items>();
    // Four weak references to one source give the sheet four items; the shared pointer held by the
    // test keeps that source alive.
    auto sheet = ActivitySheet::create(std::vector<std::weak_ptr<ActivityItemSource>>(4, source));
    EXPECT_EQ(sheet->placeholders().size(), 4u);
    sheet->setExcludedActivityTypes({ActivityType::Print});
    // With Print excluded, the reported types are Mail and Copy, in that order.
    EXPECT_EQ(sheet->activityTypes(), (std::vector<ActivityType>{ActivityType::Mail, ActivityType::CopyToPasteboard}));
    std::string posted;
    sheet->setPostHandler([&](const std::string& text) { posted = text; });
    sheet->presentFromView(*root);
    QDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(a11y::silentControls(dialog).empty());
    EXPECT_EQ(a11y::names(dialog, QAccessible::Button),
              (std::vector<std::string>{"Mail", "Post to Twitter", "Copy", "Cancel"}));
    QAccessibleInterface* copy = a11y::find(dialog, QAccessible::Button, "Copy");
    // Copy asks all four items once; the empty item and the empty text add nothing, so the
    // pasteboard gets the text and the link joined by a single space.
    ASSERT_TRUE(a11y::press(copy, [&] { return source->asked == 4; }));
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), "Listen http://127.0.0.1/x");
    // Once a share has been done, performActivity returns an empty result without asking any item
    // again, and the post handler was never called since Copy was the choice.
    EXPECT_TRUE(sheet->performActivity(ActivityType::PostToTwitter).empty()); // one share per sheet
    EXPECT_EQ(source->asked, 4);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(ActivitySheet::visibleSheets().empty());
}

// A desktop without a mail program: Mail says what is missing instead of doing nothing.
TEST(ActivitySheet, MailWithoutAMailProgramIsSaid) {
    Window window;
    auto screen = std::make_shared<ViewController>();
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    auto source = std::make_shared<Items>();
    auto sheet = ActivitySheet::create(std::vector<std::weak_ptr<ActivityItemSource>>(4, source));
    sheet->presentFromView(*screen->view());
    // With the launcher cleared, the composer must find a mail program on PATH, which is narrowed
    // here to a folder that does not exist.
    MailComposer::setLauncher({});
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent"); // neither xdg-email nor xdg-mime
    sheet->performActivity(ActivityType::Mail);
    // PATH is restored straight after the call, before any assertion can end the test, so later
    // tests see the usual PATH.
    qputenv("PATH", path);
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts()[0]->title(), "Cannot Send Mail");
    EXPECT_NE(AlertView::visibleAlerts()[0]->message().find("No mail program"), std::string::npos);
    AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);

    // A mail program that fails to take the mail is said too.
    MailComposer::setLauncher([](const std::vector<std::string>&) { return false; });
    auto composer = MailComposer::create();
    composer->present();
    // Cleared at once so the failing launcher does not reach later tests.
    MailComposer::setLauncher({});
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts()[0]->title(), "Cannot Send Mail");
    AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
}

TEST(MailComposer, HandsSubjectBodyAndAttachmentToTheMailProgram) {
    std::vector<std::string> arguments;
    std::string attached, folderMode;
    // Captures the argument list, reads back the attached file from the last argument, and keeps
    // only the group and other permission bits of the folder holding that file.
    MailComposer::setLauncher([&](const std::vector<std::string>& args) {
        arguments = args;
        const QString path = QString::fromStdString(args.back());
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            attached = f.readAll().toStdString();
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Masking with the group and other bits gives 0 only when neither group nor others may
        // read, write or enter the folder.
        folderMode = std::to_string(int(QFileInfo(QFileInfo(path).path()).permissions() & others));
        return true;
    });
    ASSERT_TRUE(MailComposer::canSendMail());
    auto composer = MailComposer::create();
    composer->setSubject("Corvane Recording");
    // Shell characters in the body must reach the mail program unchanged, inside a single
    // argument.
    composer->setMessageBody("a body; with $(shell) `text`", false);
    // The data holds a zero byte, so its length of 6 is given explicitly; the requested name has
    // parent-folder parts, and only its last part is kept as the file name.
    composer->addAttachmentData(std::string("ID3\0\xff\xfb", 6), "audio/mpeg", "../../etc/Corvane.mp3");
    composer->present();
    MailComposer::setLauncher({});
    // Seven arguments: the encoding flag, subject flag and value, body flag and value, the attach
    // flag, and the attached file's path last.
    ASSERT_EQ(arguments.size(), 7u);
    EXPECT_EQ((std::vector<std::string>(arguments.begin(), arguments.end() - 1)),
              (std::vector<std::string>{"--utf8", "--subject", "Corvane Recording", "--body",
                                        "a body; with $(shell) `text`", "--attach"}));
    EXPECT_EQ(QFileInfo(QString::fromStdString(arguments.back())).fileName(), "Corvane.mp3");
    EXPECT_EQ(attached, std::string("ID3\0\xff\xfb", 6));
    // Only the user may read the folder.
    EXPECT_EQ(folderMode, "0");
}

namespace {
// Records each picked image's size and dismisses the picker from inside the callback; cancels are
// only counted.
class PickRecorder : public ImagePickerDelegate {
public:
    void didFinishPickingImage(ImagePicker& picker, const QImage& image) override {
        sizes.push_back(image.size());
        picker.dismiss();
    }
    void imagePickerDidCancel(ImagePicker&) override { ++cancels; }
    std::vector<QSize> sizes;
    int cancels = 0;
};
} // namespace

TEST(ImagePicker, OpensOnThePicturesFolderAndAcceptsOnlyImages) {
    Window window;
    auto screen = std::make_shared<ViewController>();
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    auto root = screen->view();
    QTemporaryDir dir;
    QImage(30, 20, QImage::Format_RGB32).save(dir.filePath("a.png"));
    QFile text(dir.filePath("b.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("text");
    text.close();

    auto delegate = std::make_shared<PickRecorder>();
    auto picker = ImagePicker::create();
    picker->setDelegate(delegate);
    picker->presentFromView(*root);
    EXPECT_TRUE(picker->isPresented());
    EXPECT_FALSE(ImagePicker::picturesFolder().empty());
    // A file named as a picture but holding text is refused: pickFile returns false, no size is
    // recorded and the picker stays open.
    EXPECT_FALSE(picker->pickFile(dir.filePath("b.png").toStdString()));
    EXPECT_TRUE(picker->isPresented());
    // A real 30 by 20 image is accepted, its size is reported, and the dismiss in the delegate
    // closes the picker.
    EXPECT_TRUE(picker->pickFile(dir.filePath("a.png").toStdString()));
    EXPECT_EQ(delegate->sizes, std::vector<QSize>{QSize(30, 20)});
    EXPECT_FALSE(picker->isPresented());

    // Presented a second time, cancel reaches imagePickerDidCancel once and closes the picker.
    picker->presentFromView(*root);
    picker->cancel();
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_FALSE(picker->isPresented());
}

TEST(Toolbar, ButtonsFollowTheirItems) {
    Window window;
    auto screen = std::make_shared<ViewController>();
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    auto root = screen->view();
    auto bar = std::make_shared<Toolbar>();
    bar->setFrame({0, 0, 320, 40});
    root->addSubview(bar);
    int taps = 0;
    // The title and style changes made after the item is added reach the shown button, which is
    // then found by its new title.
    auto rec = std::make_shared<BarButtonItem>("REC", [&] { ++taps; });
    bar->addItem(rec);
    rec->setTitle("Save");
    rec->setStyle(BarButtonItemStyle::Done);
    QAccessibleInterface* button = a11y::find(bar->widget(), QAccessible::Button, "Save");
    ASSERT_TRUE(button);
    // The Done style is told to screen readers as the description "active".
    EXPECT_EQ(a11y::text(button, QAccessible::Description), "active");
    ASSERT_TRUE(a11y::press(button, [&] { return taps == 1; }));
    // After the press the control still reads as a push button.
    EXPECT_EQ(button->role(), QAccessible::Button); // a push button, not a check box
}

TEST(Toolbar, TitlesThatDoNotFitAreSetSmallerNotCut) {
    Window window;
    auto screen = std::make_shared<ViewController>();
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    auto bar = std::make_shared<Toolbar>();
    bar->setFrame({0, 0, 320, 44});
    screen->view()->addSubview(bar);
    for (const char* title : {"Back", "Forward", "Home", "Set Home", "Actions", "Full Screen"})
        bar->addItem(std::make_shared<BarButtonItem>(title, [] {}));
    // Lets the toolbar lay out its six buttons in 320 points before they are measured.
    QApplication::processEvents();
    const auto buttons = bar->widget()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 6);
    for (QPushButton* b : buttons)
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();

    // Given room again, the titles take their full size back.
    bar->setFrame({0, 0, 900, 44});
    QApplication::processEvents();
    for (QPushButton* b : buttons)
        EXPECT_EQ(b->font().pointSize(), bar->widget()->font().pointSize()) << b->text().toStdString();
}

// The desktop titles a sheet in its own title bar, which cuts a title wider than the window
// ("A… ns"): the sheet is made wide enough for it, and a long title also shows whole inside.
TEST(ActionSheet, TitleShowsWhole) {
    Window window;
    auto screen = std::make_shared<ViewController>();
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    auto delegate = std::make_shared<SheetRecorder>();
    const std::string longTitle = "Chicago Police Zone 10 and the Northern Suburbs Fire Dispatch";
    // Runs once with an empty title and once with a long one, so both the minimum width and the
    // wrapped label are checked.
    for (const std::string& title : {std::string(), longTitle}) {
        auto sheet = ActionSheet::create(title, delegate, "Cancel", {"One"});
        sheet->showInView(*screen->view());
        QDialog* dialog = openDialog();
        ASSERT_TRUE(dialog);
        // adjustSize applies the dialog's size hint before its width is compared.
        dialog->adjustSize();
        const QFontMetrics titleBar(QApplication::font("QMdiSubWindowTitleBar"));
        // The title's width in the title-bar font plus 60, capped at nine tenths of the usable
        // screen width: a 500-wide title on a 1000-wide screen needs 560, a 1000-wide title only
        // 900.
        const int needed = std::min(titleBar.horizontalAdvance(dialog->windowTitle()) + 60,
                                    QGuiApplication::primaryScreen()->availableGeometry().width() * 9 / 10);
        EXPECT_GE(dialog->width(), needed) << dialog->windowTitle().toStdString();
        if (!title.empty()) {
            // The title also appears in a word-wrapping label, so it shows whole even when the
            // title bar is capped.
            QLabel* label = dialog->findChild<QLabel*>();
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text().toStdString(), title);
            EXPECT_TRUE(label->wordWrap());
        }
        // Each sheet is closed with its cancel index before the next round, so openDialog finds
        // the new sheet and not the old one.
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    }
}
