#include "platform/ui/Toolbar.h"

#include "platform/ui/KeyboardUse.h"

#include <algorithm>

#include <QBoxLayout>
#include <QEvent>
#include <QPointer>
#include <QPushButton>

namespace platform::ui {

// Fits the titles again whenever the bar's widget changes size.
class ToolbarResizeWatcher : public QObject {
public:
    ToolbarResizeWatcher(Toolbar* bar, QWidget* watched) : QObject(watched), bar_(bar) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            bar_->fitButtonTitles();
        return QObject::eventFilter(watched, event);
    }

private:
    Toolbar* bar_;
};

Toolbar::Toolbar(Orientation orientation) {
    auto* box = new QBoxLayout(orientation == Orientation::Vertical ? QBoxLayout::TopToBottom
                                                                  : QBoxLayout::LeftToRight,
                               widget());
    box->setContentsMargins(4, 2, 4, 2);
    box->setSpacing(3);
    widget()->setAccessibleName(QStringLiteral("Toolbar"));
    // Owned by the widget, which the bar owns: it never outlives the bar.
    widget()->installEventFilter(new ToolbarResizeWatcher(this, widget()));
}

Toolbar::~Toolbar() {
    // The items outlive the bar: they must not call into buttons that are gone.
    for (auto& item : items_)
        item->setChangeHandler(nullptr);
}

QBoxLayout* Toolbar::layout() const {
    return widget() ? static_cast<QBoxLayout*>(widget()->layout()) : nullptr;
}

void Toolbar::addItem(const std::shared_ptr<BarButtonItem>& item) {
    QBoxLayout* box = layout();
    if (!box || !item)
        return;
    items_.push_back(item);
    QPointer<QPushButton> button = new RingedPushButton(widget());
    button->setFocusPolicy(Qt::StrongFocus);
    std::weak_ptr<BarButtonItem> weak = item;
    auto refresh = [button, weak] {
        auto it = weak.lock();
        if (!button || !it)
            return;
        const QString title = QString::fromStdString(it->title());
        button->setText(title);
        button->setAccessibleName(title);
        button->setEnabled(it->isEnabled());
        // The Done look: bold on the highlight colour; screen readers hear it as the
        // button's description.
        const bool done = it->style() == BarButtonItemStyle::Done;
        QFont f = button->font();
        f.setBold(done);
        button->setFont(f);
        // Drawn alike on every desktop theme. The application's focus ring goes inside the edge,
        // over border and padding (4 px in all), so that a focused button's label keeps its room.
        button->setStyleSheet(
            QStringLiteral("QPushButton { padding: 3px 5px; border-radius: 3px; border: 1px solid #777777;"
                           " background: %1; color: %2; }"
                           "QPushButton:pressed { background: #b8b8b8; }"
                           "QPushButton:disabled { color: #888888; }")
                .arg(done ? QStringLiteral("#2a6fdb") : QStringLiteral("#f0f0f0"),
                     done ? QStringLiteral("white") : QStringLiteral("black")));
        button->setAccessibleDescription(done ? QStringLiteral("active") : QString());
    };
    refresh();
    item->setChangeHandler(refresh);
    QObject::connect(button, &QPushButton::clicked, button, [weak] {
        if (auto it = weak.lock())
            it->trigger();
    });
    buttons_.push_back(button.data());
    box->addWidget(button);
    button->setVisible(true); // at once, also when the bar is already on screen
    // A button put on the bar later (Stop and Reload take turns) takes its place on the bar for
    // Tab, not the end of the window's order.
    placeInTabOrder(button);
    fitButtonTitles();
}

void Toolbar::removeItem(const std::shared_ptr<BarButtonItem>& item) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] != item)
            continue;
        item->setChangeHandler(nullptr);
        if (QWidget* button = buttons_[i].data()) {
            button->hide();
            button->deleteLater(); // it may be inside its own click
        }
        items_.erase(items_.begin() + long(i));
        buttons_.erase(buttons_.begin() + long(i));
        fitButtonTitles();
        return;
    }
}

void Toolbar::addView(const std::shared_ptr<View>& view, int stretch) {
    QBoxLayout* box = layout();
    if (!box || !view || !view->widget())
        return;
    addSubview(view);
    box->addWidget(view->widget(), stretch);
}

void Toolbar::fitButtonTitles() {
    QBoxLayout* box = layout();
    if (!box || !widget() || widget()->width() <= 0 || box->direction() != QBoxLayout::LeftToRight)
        return;
    std::vector<QPushButton*> buttons;
    int others = 0; // what the bar's other views need at the least
    for (int i = 0; i < box->count(); ++i) {
        QWidget* w = box->itemAt(i)->widget();
        if (!w || w->isHidden())
            continue;
        auto* b = qobject_cast<QPushButton*>(w);
        if (b && std::find(buttons_.begin(), buttons_.end(), w) != buttons_.end())
            buttons.push_back(b);
        else
            others += w->minimumSizeHint().width();
    }
    if (buttons.empty())
        return;
    const QMargins m = box->contentsMargins();
    const int shown = int(buttons.size()) + (others > 0 ? 1 : 0);
    const int room = widget()->width() - m.left() - m.right() - box->spacing() * (shown - 1) - others;
    constexpr int kSmallestPoint = 7;
    const int fullPoint = std::max(widget()->font().pointSize(), kSmallestPoint);
    for (int point = fullPoint; point >= kSmallestPoint; --point) {
        int wanted = 0;
        for (QPushButton* b : buttons) {
            QFont f = b->font();
            f.setPointSize(point);
            b->setFont(f);
            wanted += b->sizeHint().width();
        }
        if (wanted <= room)
            break;
    }
}

} // namespace platform::ui
