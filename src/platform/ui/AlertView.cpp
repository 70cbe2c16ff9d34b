#include "platform/ui/AlertView.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/dialogs/TitleBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace platform::ui {

namespace {

// Opens a box once the window it belongs to is on screen. A box opened while the program's
// window is still being put up (a question at start-up) would be placed by the desktop on its
// own, away from that window; once the window is there, the box is put over it. Should the
// window not come up in time (started minimised), the box opens anyway.
class OpenWhenOwnerShows : public QObject {
public:
    OpenWhenOwnerShows(QWindow* owner, QMessageBox* box) : QObject(owner), box_(box) {
        owner->installEventFilter(this);
        QTimer::singleShot(kLongestWaitMs, this, [this] { open(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            QTimer::singleShot(0, this, [this] { open(); }); // after the window has drawn
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int kLongestWaitMs = 10000;
    void open() {
        if (box_ && !box_->isVisible())
            box_->open();
        deleteLater();
    }
    QPointer<QMessageBox> box_;
};

std::vector<std::shared_ptr<AlertView>>& shownAlerts() {
    static std::vector<std::shared_ptr<AlertView>> alerts;
    return alerts;
}
} // namespace

std::shared_ptr<AlertView> AlertView::create(const std::string& title, const std::string& message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             const std::string& cancelButtonTitle,
                                             const std::vector<std::string>& otherButtonTitles) {
    std::shared_ptr<AlertView> alert(new AlertView);
    alert->title_ = title;
    alert->message_ = message;
    alert->delegate_ = std::move(delegate);
    alert->hasCancel_ = !cancelButtonTitle.empty();
    if (alert->hasCancel_)
        alert->buttonTitles_.push_back(cancelButtonTitle);
    for (const auto& t : otherButtonTitles)
        alert->buttonTitles_.push_back(t);
    return alert;
}

AlertView::~AlertView() {
    // An alert still up when the program ends outlives the application object (the list of
    // shown alerts is a static): its box then goes with the process.
    if (QCoreApplication::instance())
        delete box_.data();
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= int(buttonTitles_.size()))
        return {};
    return buttonTitles_[size_t(index)];
}

void AlertView::show() {
    if (visible_)
        return;
    // The same message already on screen is not stacked again: modal alerts piled on each
    // other take every key until each one is closed, and say nothing new. Only alerts that
    // report to nobody are merged; a delegate hears of every alert it raised.
    if (delegate_.expired())
        for (const auto& shown : shownAlerts())
            if (shown->delegate_.expired() && shown->title_ == title_ && shown->message_ == message_ &&
                shown->buttonTitles_ == buttonTitles_ && shown->tag_ == tag_)
                return;
    Window* window = Window::keyWindow();
    box_ = new QMessageBox(window ? window->widget() : nullptr);
    box_->setWindowTitle(QString::fromStdString(title_));
    box_->setText(QString::fromStdString(title_));
    box_->setInformativeText(QString::fromStdString(message_));
    // Titles and messages carry outside texts (a page's error, a station's name): never markup,
    // and never a link that the box would hand to the desktop.
    box_->setTextFormat(Qt::PlainText);
    for (QLabel* label : box_->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    box_->setAccessibleName(QString::fromStdString(title_));
    box_->setAccessibleDescription(QString::fromStdString(message_));
    box_->setWindowModality(Qt::WindowModal);
    // A dialog the desktop can only close: no minimise or maximise buttons.
    box_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Wide enough for its title in the title bar (the desktop would cut it to "Statio… ound"),
    // with room for the bar's own buttons; the message box sizes itself to the rest.
    const int titleWidth = widthForTitleBar(box_->windowTitle());
    if (auto* grid = qobject_cast<QGridLayout*>(box_->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
    for (int i = 0; i < int(buttonTitles_.size()); ++i) {
        const auto role = (hasCancel_ && i == 0) ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton* button = box_->addButton(QString::fromStdString(buttonTitles_[size_t(i)]), role);
        button->setAccessibleName(button->text());
        if (role == QMessageBox::RejectRole) {
            box_->setEscapeButton(button);
            if (cancelIsDefault_)
                box_->setDefaultButton(button);
        }
        QObject::connect(button, &QAbstractButton::clicked, box_, [this, i] { clicked(i); });
    }
    visible_ = true;
    shownAlerts().push_back(shared_from_this());
    // Window-modal, returns at once.
    QWidget* ownerWindow = window ? window->widget()->window() : nullptr;
    QWindow* handle = ownerWindow ? ownerWindow->windowHandle() : nullptr;
    if (handle && ownerWindow->isVisible() && !handle->isExposed())
        new OpenWhenOwnerShows(handle, box_);
    else
        box_->open();
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool /*animated*/) {
    clicked(buttonIndex);
}

void AlertView::clicked(int index) {
    if (!visible_)
        return;
    visible_ = false;
    auto self = shared_from_this();
    auto& alerts = shownAlerts();
    alerts.erase(std::remove(alerts.begin(), alerts.end(), self), alerts.end());
    if (box_) {
        QWidget* owner = box_->parentWidget() ? box_->parentWidget()->window() : nullptr;
        box_->hide();
        // The box may be inside its own button's signal: delete it once control returns.
        box_->deleteLater();
        box_ = nullptr;
        // The keyboard goes back to where it was; when that control went away or out of sight
        // while the alert was up, to the first control of the screen in front instead of nowhere.
        if (owner && (!owner->focusWidget() || !owner->focusWidget()->isVisible()))
            if (Window* window = Window::keyWindow(); window && window->widget() == owner) {
                if (auto* navigation = dynamic_cast<NavigationController*>(window->rootViewController().get()))
                    navigation->focusTopView();
                else
                    focusFirstTableOrControl(owner);
            }
    }
    if (auto delegate = delegate_.lock())
        delegate->clickedButtonAtIndex(*this, index);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
    return shownAlerts();
}

} // namespace platform::ui
