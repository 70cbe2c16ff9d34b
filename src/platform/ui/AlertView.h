#pragma once
// A small dialog with a title, a message and buttons, shown over the key window without
// blocking: show() returns at once and the delegate hears of the button the user clicks.
//
// Button indices: the cancel button (when there is one) is 0, the other buttons follow in
// the order given. The delegate is held weakly, as a screen's alerts must not keep the screen
// alive. A shown alert keeps itself alive until it is dismissed, so the caller need not hold it.
//
// Main thread only.
#include <QMessageBox>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView& alertView, int buttonIndex) = 0;
};

class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    static std::shared_ptr<AlertView> create(const std::string& title, const std::string& message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             const std::string& cancelButtonTitle,
                                             const std::vector<std::string>& otherButtonTitles = {});
    ~AlertView();

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // -1 when there is no cancel button.
    int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
    int numberOfButtons() const { return int(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    const std::vector<std::string>& buttonTitles() const { return buttonTitles_; }
    bool isVisible() const { return visible_; }

    // Return presses the cancel button instead of the first other one: for a question whose
    // other answer does something that cannot be taken back (start another program).
    void setCancelIsDefault(bool cancelIsDefault) { cancelIsDefault_ = cancelIsDefault; }

    void show();
    // Closes the alert as if the button had been clicked (the delegate hears of it).
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    // Alerts on screen now, oldest first (tests read and click them through this).
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

private:
    AlertView() = default;
    void clicked(int index);

    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttonTitles_;
    bool hasCancel_ = false;
    bool cancelIsDefault_ = false;
    int tag_ = 0;
    bool visible_ = false;
    QPointer<QMessageBox> box_; // child of the key window while shown
};

} // namespace platform::ui
