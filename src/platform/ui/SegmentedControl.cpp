/*
 * Backs the control with a QTabBar owned by the View, one tab per title, and keeps selected_ in
 * step with it. Clicks arrive through currentChanged and send the action; changes from code set
 * settingFromCode_ around setCurrentIndex so that signal is ignored.
 */
#include "platform/ui/SegmentedControl.h"

#include <QTabBar>

namespace platform::ui {

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles)
    : View(new QTabBar), titles_(titles) {
    QTabBar* bar = tabBar();
    bar->setExpanding(true);
    bar->setDrawBase(false);
    bar->setUsesScrollButtons(false);
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->setAccessibleName("Panels");
    // Light text on a dark backing, readable on any skin; the chosen segment stands out, and the
    // focused one is filled with the focus ring's yellow.
    bar->setStyleSheet(
        "QTabBar::tab { color: #f0f0f0; background: rgba(0,0,0,0.62); border: 1px solid #777;"
        " padding: 2px 4px; }"
        "QTabBar::tab:selected { color: black; background: #d8d8d8; }"
        "QTabBar:focus { outline: none; }"
        "QTabBar::tab:focus { color: black; background: #ffd54a; border: 2px solid #101010; }");
    for (const auto& title : titles_)
        bar->addTab(QString::fromStdString(title));
    QObject::connect(bar, &QTabBar::currentChanged, [this](int index) {
        if (settingFromCode_ || index < 0)
            return;
        selected_ = index;
        // The action is copied first, so it may replace itself through setAction while it runs.
        if (auto action = action_)
            action(*this);
    });
}

QTabBar* SegmentedControl::tabBar() const {
    return static_cast<QTabBar*>(widget());
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // The index is stored even when it is out of range or there is no bar; only a valid index
    // reaches the bar.
    selected_ = index;
    QTabBar* bar = tabBar();
    if (!bar || index < 0 || index >= numberOfSegments())
        return;
    settingFromCode_ = true;
    bar->setCurrentIndex(index);
    settingFromCode_ = false;
}

void SegmentedControl::selectSegment(int index) {
    setSelectedSegmentIndex(index);
    // Unlike a click, this sends the action even when the index has not changed.
    if (auto action = action_)
        action(*this);
}

} // namespace platform::ui
