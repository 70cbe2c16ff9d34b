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
    Follower(QWidget* leader, std::weak_ptr<View> follower) : QObject(leader), follower_(std::move(follower)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
            if (auto view = follower_.lock())
                view->setHidden(event->type() == QEvent::HideToParent);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::weak_ptr<View> follower_;
};

} // namespace

void followVisibility(View& leader, View& follower) {
    QWidget* widget = leader.widget();
    if (!widget)
        return;
    widget->installEventFilter(new Follower(widget, follower.weak_from_this()));
    follower.setHidden(leader.isHidden());
}

} // namespace platform::ui
