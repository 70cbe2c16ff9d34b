#pragma once
// A bar of controls laid out left to right (or top to bottom): bar button items (each shown as a push button that
// follows the item's title, style and enabled state) and any other views (a text field), in the
// order added. Buttons take keyboard focus with Tab and show it; screen readers read each
// button's title. Titles that do not fit the bar's width are set smaller, never cut.
// Main thread only.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QBoxLayout;

namespace platform::ui {

class Toolbar : public View {
public:
    enum class Orientation { Horizontal, Vertical };
    explicit Toolbar(Orientation orientation = Orientation::Horizontal);
    ~Toolbar() override;

    void addItem(const std::shared_ptr<BarButtonItem>& item);
    // Takes an item and its button off the bar (nothing when the item is not on it).
    void removeItem(const std::shared_ptr<BarButtonItem>& item);
    // The view's widget is placed by the bar; stretch > 0 lets it take the spare width.
    void addView(const std::shared_ptr<View>& view, int stretch = 1);
    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }

private:
    friend class ToolbarResizeWatcher;
    QBoxLayout* layout() const;
    // A horizontal bar narrower than its buttons' titles sets them in a smaller type (down to a
    // floor) rather than cutting the titles; asked again whenever the bar or its items change.
    void fitButtonTitles();
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<QPointer<QWidget>> buttons_; // the button of each item, same order
};

} // namespace platform::ui
