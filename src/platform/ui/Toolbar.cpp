#include "platform/ui/Toolbar.h"

#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace platform::ui {

Toolbar::Toolbar(Orientation orientation) {
    auto* box = new QBoxLayout(orientation == Orientation::Vertical ? QBoxLayout::TopToBottom
                                                                  : QBoxLayout::LeftToRight,
                               widget());
    box->setContentsMargins(4, 2, 4, 2);
    box->setSpacing(6);
    widget()->setAccessibleName(QStringLiteral("Toolbar"));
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
    QPointer<QPushButton> button = new QPushButton(widget());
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
        // Drawn alike on every desktop theme, with a focus ring a keyboard user can see.
        button->setStyleSheet(
            QStringLiteral("QPushButton { padding: 2px 8px; border-radius: 3px; border: 1px solid #777777;"
                           " background: %1; color: %2; }"
                           "QPushButton:pressed { background: #b8b8b8; }"
                           "QPushButton:disabled { color: #888888; }"
                           "QPushButton:focus { border: 3px solid #ffd54a; }")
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

} // namespace platform::ui
