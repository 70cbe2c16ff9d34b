/*
 * Drives a progress bar as a busy indicator; start and stop set the flag and the visibility
 * together, so the bar shows exactly while animating.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <QProgressBar>

namespace platform::ui {

ActivityIndicatorView::ActivityIndicatorView() : View(new QProgressBar) {
    auto* bar = static_cast<QProgressBar*>(widget());
    bar->setRange(0, 0); // no known end: the busy look
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    bar->setAccessibleName(QStringLiteral("Loading"));
    bar->setFocusPolicy(Qt::NoFocus);
    // Hidden from the start, matching animating_ being false.
    setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    setHidden(true);
}

} // namespace platform::ui
