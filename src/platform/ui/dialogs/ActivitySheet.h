#pragma once
// The desktop's ways to share something, offered in one dialog: mail (the user's mail program
// through xdg-email), a microblog post (its compose page in the browser) and the clipboard.
//
// The presenter hands in item sources; the sheet asks each, in order, for a placeholder when it
// is created and, once the user picks an activity, for the item that activity gets. The items
// then travel joined: texts and addresses in item order, empty ones left out (mail body: one per
// line; microblog text and clipboard: separated by a blank). How a microblog post is opened is
// the presenter's (setPostHandler); without a handler that activity is not offered.
//
// One click on an activity performs it once and closes the sheet; Escape closes it without
// sharing. The buttons take the keyboard focus and are read by their titles. The item sources
// are held weakly; a shown sheet keeps itself alive until it closes. Main thread only.
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

namespace platform::ui {

class ActivitySheet;
class View;

enum class ActivityType { Mail, PostToTwitter, CopyToPasteboard, Print, AssignToContact, SaveToCameraRoll };

// What an item source answers: nothing, a text, an address, or an (empty) image.
struct ActivityItem {
    enum class Kind { None, Text, URL, Image };
    Kind kind = Kind::None;
    std::string value;

    static ActivityItem none() { return {}; }
    static ActivityItem text(std::string t) { return {Kind::Text, std::move(t)}; }
    static ActivityItem url(std::string u) { return {Kind::URL, std::move(u)}; }
    static ActivityItem image() { return {Kind::Image, {}}; }
    bool operator==(const ActivityItem&) const = default;
};

class ActivityItemSource {
public:
    virtual ~ActivityItemSource() = default;
    virtual ActivityItem activityViewControllerPlaceholderItem(ActivitySheet& sheet) = 0;
    virtual ActivityItem itemForActivityType(ActivitySheet& sheet, ActivityType type) = 0;
};

class ActivitySheet : public std::enable_shared_from_this<ActivitySheet> {
public:
    // Asks every source for its placeholder, in order.
    static std::shared_ptr<ActivitySheet> create(std::vector<std::weak_ptr<ActivityItemSource>> items);
    ~ActivitySheet();

    void setExcludedActivityTypes(std::vector<ActivityType> types) { excluded_ = std::move(types); }
    void setPostHandler(std::function<void(const std::string& text)> handler) { post_ = std::move(handler); }
    // What the sheet offers now, in its order.
    std::vector<ActivityType> activityTypes() const;
    static std::string titleOfActivity(ActivityType type);

    const std::vector<ActivityItem>& placeholders() const { return placeholders_; }

    void presentFromView(View& view);
    bool isVisible() const { return dialog_ != nullptr; }
    void dismiss();

    // What choosing an activity does (tests call it directly): asks each source for its item,
    // shares them, closes the sheet, and answers the items as asked.
    std::vector<ActivityItem> performActivity(ActivityType type);

    static std::vector<std::shared_ptr<ActivitySheet>> visibleSheets();

private:
    ActivitySheet() = default;

    std::vector<std::weak_ptr<ActivityItemSource>> sources_;
    std::vector<ActivityItem> placeholders_;
    std::vector<ActivityType> excluded_;
    std::function<void(const std::string&)> post_;
    QPointer<QDialog> dialog_;
    bool performed_ = false;
};

} // namespace platform::ui
