#pragma once
// A list of actions offered over a screen: an optional title, the action buttons one under the
// other and a cancel button last. show() returns at once; the delegate hears of the button the
// user chose, once: the sheet closes on the first click, so a double click runs one action.
//
// Button indices: the other buttons from 0 in the order given, then the cancel button (when
// there is one). Escape and closing the window choose the cancel button. Buttons take the
// keyboard focus (Tab, arrows), show it, and are read by their titles; the sheet is announced
// by its title (or "Actions" without one).
//
// The delegate is held weakly. A shown sheet keeps itself alive until a button is chosen, so
// the caller need not hold it. Main thread only.
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

namespace platform::ui {

class ActionSheet;
class View;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) = 0;
};

enum class ActionSheetStyle { Default, BlackTranslucent };

class ActionSheet : public std::enable_shared_from_this<ActionSheet> {
public:
    static std::shared_ptr<ActionSheet> create(const std::string& title,
                                               std::weak_ptr<ActionSheetDelegate> delegate,
                                               const std::string& cancelButtonTitle,
                                               const std::vector<std::string>& otherButtonTitles);
    ~ActionSheet();

    const std::string& title() const { return title_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    ActionSheetStyle style() const { return style_; }
    void setActionSheetStyle(ActionSheetStyle style) { style_ = style; }
    // -1 without a cancel button.
    int cancelButtonIndex() const;
    int numberOfButtons() const { return int(buttonTitles_.size()); }
    // Every button's title in index order (the cancel button last).
    const std::vector<std::string>& buttonTitles() const { return buttonTitles_; }
    bool isVisible() const { return visible_; }

    // Shows the sheet over the window that holds the view.
    void showInView(View& view);
    // Closes the sheet as if that button had been clicked (the delegate hears of it).
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    // Sheets on screen now, oldest first (tests read and click them through this).
    static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();

private:
    ActionSheet() = default;
    void clicked(int index);

    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::vector<std::string> buttonTitles_;
    bool hasCancel_ = false;
    int tag_ = 0;
    ActionSheetStyle style_ = ActionSheetStyle::Default;
    bool visible_ = false;
    QPointer<QDialog> dialog_;
};

} // namespace platform::ui
