#include "platform/ui/VisibilityFollower.h"

#include "platform/ui/View.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

namespace platform::ui {

namespace {

// Watches the leader's widget for the show and hide its View asks for (not for the window's
// own showing and hiding) and applies them to the follower. Owned by the leader's widget.
class Follower : public QObject {
public:
    Follower(QWidget* leader, std::weak_ptr<View> follower, bool showToo)
        : QObject(leader), follower_(std::move(follower)), showToo_(showToo) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool hide = event->type() == QEvent::HideToParent;
        if (hide || (showToo_ && event->type() == QEvent::ShowToParent)) {
            if (auto view = follower_.lock())
                view->setHidden(hide);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::weak_ptr<View> follower_;
    bool showToo_;
};

} // namespace

void followVisibility(View& leader, View& follower) {
    QWidget* widget = leader.widget();
    if (!widget)
        return;
    widget->installEventFilter(new Follower(widget, follower.weak_from_this(), true));
    follower.setHidden(leader.isHidden());
}

void hideWith(View& leader, View& follower) {
    QWidget* widget = leader.widget();
    if (!widget)
        return;
    widget->installEventFilter(new Follower(widget, follower.weak_from_this(), false));
    if (leader.isHidden())
        follower.setHidden(true);
}

} // namespace platform::ui
