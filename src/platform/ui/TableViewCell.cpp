#include "platform/ui/TableViewCell.h"

#include "platform/ui/KeyboardUse.h"
#include "platform/ui/TextMeasure.h"

#include "platform/ui/AccessibleFactory.h"

#include <QAccessible>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <map>

namespace platform::ui {

namespace {

constexpr int kMargin = 15;         // left inset of the text, as on the phone platform
constexpr int kAccessoryWidth = 35; // right inset that the accessory occupies
constexpr int kControlWidth = 36;   // delete control and reorder handle
constexpr int kMaxImageSide = 40;

} // namespace

// The row's widget: paints the selection, turns clicks and keys into the cell's actions.
class CellWidget : public QWidget {
    Q_OBJECT

public:
    explicit CellWidget(TableViewCell* cell) : cell_(cell) {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_StyledBackground, false);
    }
    bool selected = false;
    bool swipeDeletable = false;
    bool separator = true;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (selected)
            p.fillRect(rect(), QColor(217, 217, 217));
        if (separator) {
            p.setPen(QColor(224, 224, 224));
            p.drawLine(kMargin, height() - 1, width(), height() - 1);
        }
        // The keyboard's row: the application's focus ring, seen on light and dark alike.
        if (hasFocus())
            paintFocusRing(p, rect());
    }
    bool event(QEvent* event) override {
        // Escape first takes the revealed Delete button away, before it means "back".
        if (event->type() == QEvent::ShortcutOverride && cell_->showsDeleteConfirmation() &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        update();
        const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        cell_->sendAction(tabbed ? TableViewCell::Action::TabbedIn : TableViewCell::Action::Focused);
    }
    // Tab leaves the list (the arrows move within it): after the row's own buttons (the
    // revealed Delete), the next control in the window's focus chain outside the list's frame.
    bool focusNextPrevChild(bool next) override {
        QWidget* from = QApplication::focusWidget();
        if (!from || (from != this && !isAncestorOf(from)))
            from = this;
        auto takes = [this](QWidget* w) {
            return w->window() == window() && w->isVisibleTo(window()) && w->isEnabled() &&
                   (w->focusPolicy() & Qt::TabFocus);
        };
        // The row's buttons, in the order they are shown.
        std::vector<QWidget*> own;
        for (QWidget* w : findChildren<QWidget*>())
            if (takes(w))
                own.push_back(w);
        std::sort(own.begin(), own.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        if (next) {
            auto at = std::find(own.begin(), own.end(), from);
            auto following = at == own.end() ? own.begin() : at + 1;
            if (following != own.end()) {
                (*following)->setFocus(Qt::TabFocusReason);
                return true;
            }
        } else if (from != this) {
            setFocus(Qt::BacktabFocusReason);
            return true;
        }
        QWidget* frame = this;
        while (frame->parentWidget() && !qobject_cast<QAbstractScrollArea*>(frame))
            frame = frame->parentWidget();
        for (QWidget* w = next ? frame->nextInFocusChain() : frame->previousInFocusChain(); w && w != frame;
             w = next ? w->nextInFocusChain() : w->previousInFocusChain())
            if (!frame->isAncestorOf(w) && takes(w)) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        return QWidget::focusNextPrevChild(next);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }
    void mousePressEvent(QMouseEvent* event) override { pressed_ = event->button() == Qt::LeftButton; }
    // The second press of a double-click is no second tap: one click, one action.
    void mouseDoubleClickEvent(QMouseEvent*) override { pressed_ = false; }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool tap =
            pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        pressed_ = false;
        if (tap)
            cell_->sendAction(TableViewCell::Action::Tap);
    }
    void keyPressEvent(QKeyEvent* event) override {
        using A = TableViewCell::Action;
        // Alt with an arrow moves the row, in editing mode, as dragging its handle does.
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier &&
            (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            cell_->sendAction(event->key() == Qt::Key_Up ? A::MoveUp : A::MoveDown);
            return;
        }
        const bool plain = !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier));
        switch (plain ? event->key() : 0) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Only the row's own key opens it: one that a button in the row (Delete) left
            // unhandled is no tap on the row.
            if (QApplication::focusWidget() == this)
                cell_->sendAction(A::Tap);
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            // As the swipe does: the row offers its Delete button, which deletes.
            if (swipeDeletable) {
                cell_->setShowsDeleteConfirmation(true);
                return;
            }
            break;
        case Qt::Key_Escape:
            if (cell_->showsDeleteConfirmation()) {
                cell_->setShowsDeleteConfirmation(false);
                return;
            }
            break;
        case Qt::Key_Up:
            cell_->sendAction(A::Up);
            return;
        case Qt::Key_Down:
            cell_->sendAction(A::Down);
            return;
        case Qt::Key_Home:
            cell_->sendAction(A::Home);
            return;
        case Qt::Key_End:
            cell_->sendAction(A::End);
            return;
        case Qt::Key_PageUp:
            cell_->sendAction(A::PageUp);
            return;
        case Qt::Key_PageDown:
            cell_->sendAction(A::PageDown);
            return;
        default:
            break;
        }
        QWidget::keyPressEvent(event);
    }
    // The desktop's stand-in for the swipe that reveals "Delete".
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (!swipeDeletable)
            return;
        QMenu menu(this);
        QAction* del = menu.addAction(QStringLiteral("Delete"));
        if (menu.exec(event->globalPos()) == del)
            cell_->sendAction(TableViewCell::Action::Delete);
    }

public:
    TableViewCell* cell() const { return cell_; }

private:
    TableViewCell* cell_; // owns this widget
    bool pressed_ = false;
};

namespace {

// A row reads as a list item named by what it shows now (text, then detail), so a row whose
// text changed after its last layout is not announced with the old text.
class CellAccessible : public AccessibleWidget {
public:
    explicit CellAccessible(CellWidget* w) : AccessibleWidget(w, QAccessible::ListItem) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const std::string shown = cellWidget()->cell()->accessibleText();
            if (!shown.empty())
                return QString::fromStdString(shown);
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = cellWidget()->selected;
        return s;
    }
    // A screen reader opens a row as a click does.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // After the request has been answered, as Qt's buttons do: the tap may replace the
        // whole screen, this row included.
        QPointer<CellWidget> w = cellWidget();
        QMetaObject::invokeMethod(
            w, [w] { if (w) w->cell()->sendAction(TableViewCell::Action::Tap); }, Qt::QueuedConnection);
    }

private:
    CellWidget* cellWidget() const { return static_cast<CellWidget*>(widget()); }
};

QAccessibleInterface* cellFactory(const QString& classname, QObject* object) {
    if (auto* w = ownWidget<CellWidget>(classname, object))
        return new CellAccessible(w);
    return nullptr;
}

} // namespace

namespace {

// The row's buttons (the delete control, the Delete button): Return and Enter press them as
// Space does, instead of going on to the row, which would open it.
// Their style sheets replace the style's focus drawing: the ring is drawn by the base.
class RowButton : public RingedPushButton {
public:
    using RingedPushButton::RingedPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))) {
            click();
            return;
        }
        RingedPushButton::keyPressEvent(event);
    }
};

// The reorder handle: dragging it moves the row.
class ReorderHandle : public QLabel {
public:
    explicit ReorderHandle(TableViewCell* cell) : QLabel(QStringLiteral("\u2261")), cell_(cell) {
        setAlignment(Qt::AlignCenter);
        setCursor(Qt::SizeVerCursor);
        setAccessibleName(QStringLiteral("Reorder"));
        // The keys that move the row, for whoever cannot drag.
        setAccessibleDescription(QStringLiteral("Drag, or press Alt+Up or Alt+Down on the row, to move it."));
        setToolTip(accessibleDescription());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        dragging_ = true;
        cell_->sendAction(TableViewCell::Action::DragStart, contentY(event));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (dragging_)
            cell_->sendAction(TableViewCell::Action::DragMove, contentY(event));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!dragging_)
            return;
        dragging_ = false;
        cell_->sendAction(TableViewCell::Action::DragEnd, contentY(event));
    }

private:
    // The pointer in the coordinates of the table's content (the row widget's parent).
    double contentY(QMouseEvent* event) const {
        QWidget* row = parentWidget();
        QPoint p = mapTo(row, event->position().toPoint());
        return double(row->mapToParent(p).y());
    }
    TableViewCell* cell_;
    bool dragging_ = false;
};

} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(new CellWidget(this)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    static const bool installed = [] {
        QAccessible::installFactory(cellFactory);
        return true;
    }();
    (void)installed;
    textLabel_ = std::make_shared<Label>();
    textLabel_->setNumberOfLines(0);
    if (auto* l = static_cast<QLabel*>(textLabel_->widget())) {
        l->setFont(systemFontOfSize(17));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    detailTextLabel_ = std::make_shared<Label>();
    if (auto* l = static_cast<QLabel*>(detailTextLabel_->widget())) {
        l->setFont(systemFontOfSize(style == TableViewCellStyle::Value1 ? 17 : 14));
        // A palette colour, not a style sheet, so that a screen's own detail colour (set
        // through the palette) is the one drawn. The grey keeps 4.9:1 on the white rows, readable
        // as body text must be (mid grey, #808080, has 3.9:1).
        QPalette grey = l->palette();
        grey.setColor(QPalette::WindowText, QColor(0x70, 0x70, 0x70));
        l->setPalette(grey);
        l->setAlignment((style == TableViewCellStyle::Value1 ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignVCenter);
    }
    imageView_ = std::make_shared<ImageView>();
    accessoryLabel_ = std::make_shared<Label>();
    if (auto* l = static_cast<QLabel*>(accessoryLabel_->widget())) {
        l->setFont(systemFontOfSize(20));
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: rgb(160,160,160)"));
    }
    auto* del = new RowButton(QStringLiteral("\u2212"));
    del->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgb(224,32,32); border-radius: 11px; font-weight: bold; }"));
    // It offers the Delete button; it is not the one that deletes.
    del->setAccessibleName(QStringLiteral("Reveal Delete"));
    // The delete control deletes nothing by itself: as the swipe does, it reveals the row's
    // Delete button (a second click takes it away again); only that button deletes.
    QObject::connect(del, &QPushButton::clicked, [this] { setShowsDeleteConfirmation(!showDeleteConfirmation_); });
    deleteControl_ = std::make_shared<View>(del);
    auto* confirm = new RowButton(QStringLiteral("Delete"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgb(224,32,32); border: none; }"));
    confirm->setAccessibleName(QStringLiteral("Delete"));
    QObject::connect(confirm, &QPushButton::clicked, [this] { sendAction(Action::Delete); });
    deleteConfirmation_ = std::make_shared<View>(confirm);
    reorderControl_ = std::make_shared<View>(new ReorderHandle(this));
    for (const auto& v :
         {std::static_pointer_cast<View>(imageView_), std::static_pointer_cast<View>(textLabel_),
          std::static_pointer_cast<View>(detailTextLabel_), std::static_pointer_cast<View>(accessoryLabel_),
          deleteControl_, reorderControl_, deleteConfirmation_})
        addSubview(v);
    deleteConfirmation_->setHidden(true);
    deleteControl_->setHidden(true);
    reorderControl_->setHidden(true);
    accessoryLabel_->setHidden(true);
}

TableViewCell::~TableViewCell() = default;

CellWidget* TableViewCell::cellWidget() const {
    return static_cast<CellWidget*>(widget());
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    accessoryType_ = type;
    accessoryLabel_->setText(type == TableViewCellAccessoryType::DisclosureIndicator ? "\u203A"
                             : type == TableViewCellAccessoryType::Checkmark         ? "\u2713"
                                                                                     : "");
    layoutSubviews();
}

std::string TableViewCell::accessibleText() const {
    std::string text = textLabel_->text();
    const std::string detail = detailTextLabel_->text();
    if (!detail.empty())
        text += text.empty() ? detail : ", " + detail;
    // A picture that carries meaning (a feed's status) is read when the screen named it.
    const std::string picture = imageView_->hasImage() ? imageView_->accessibilityLabel() : std::string();
    if (!picture.empty())
        text += text.empty() ? picture : ", " + picture;
    return text;
}

void TableViewCell::setSelected(bool selected) {
    selected_ = selected;
    if (CellWidget* w = cellWidget()) {
        w->selected = selected;
        w->update();
    }
}

void TableViewCell::setShowsSeparator(bool shows) {
    if (CellWidget* w = cellWidget(); w && w->separator != shows) {
        w->separator = shows;
        w->update();
    }
}

void TableViewCell::setEditingControls(bool showDelete, bool showReorder, bool swipeDeletable) {
    showDelete_ = showDelete;
    showReorder_ = showReorder;
    if (CellWidget* w = cellWidget())
        w->swipeDeletable = swipeDeletable;
    if (!swipeDeletable)
        showDeleteConfirmation_ = false;
    layoutSubviews();
}

void TableViewCell::setShowsDeleteConfirmation(bool shows) {
    CellWidget* w = cellWidget();
    shows = shows && w && w->swipeDeletable;
    if (shows == showDeleteConfirmation_)
        return;
    showDeleteConfirmation_ = shows;
    QWidget* button = deleteConfirmation_->widget();
    // The keyboard goes back to the row, not wherever Qt sends it when the button hides.
    if (!shows && button && button->hasFocus() && w)
        w->setFocus(Qt::OtherFocusReason);
    layoutSubviews();
    if (shows && button)
        button->setFocus(Qt::OtherFocusReason);
}

void TableViewCell::sendAction(Action action, double contentY) {
    if (onAction_)
        onAction_(*this, action, contentY);
}

double TableViewCell::textLabelWidthInRow(double rowWidth, const std::string& imageName) {
    double width = rowWidth - kAccessoryWidth - kMargin;
    if (!imageName.empty()) {
        // Asked for every row's height: each picture is looked at once.
        static std::map<std::string, Size> sizes;
        auto known = sizes.find(imageName);
        if (known == sizes.end())
            known = sizes.emplace(imageName, ImageView(imageName).imageSize()).first;
        const Size s = known->second;
        const double longest = std::max(s.width, s.height);
        const double side = std::min<double>(kMaxImageSide, longest);
        if (longest > 0)
            width -= int(s.width * side / longest) + kMargin;
    }
    return std::max(0.0, width);
}

void TableViewCell::layoutSubviews() {
    QWidget* w = widget();
    if (!w)
        return;
    const int width = w->width();
    const int height = w->height();
    int left = 0;
    int right = width;

    deleteControl_->setHidden(!showDelete_);
    if (showDelete_) {
        deleteControl_->setFrame({double(left + 7), double(height / 2 - 11), 22, 22});
        left += kControlWidth;
    }
    const bool editingRow = showDelete_ || showReorder_;
    reorderControl_->setHidden(!showReorder_);
    if (showReorder_) {
        reorderControl_->setFrame({double(right - kControlWidth), 0, double(kControlWidth), double(height)});
        right -= kControlWidth;
    }
    deleteConfirmation_->setHidden(!showDeleteConfirmation_);
    if (showDeleteConfirmation_) {
        constexpr int kConfirmWidth = 82;
        deleteConfirmation_->setFrame({double(right - kConfirmWidth), 0, double(kConfirmWidth), double(height)});
        if (QWidget* button = deleteConfirmation_->widget())
            button->raise();
    }
    const bool accessory = accessoryType_ != TableViewCellAccessoryType::None && !editingRow;
    accessoryLabel_->setHidden(!accessory);
    if (accessory)
        accessoryLabel_->setFrame(
            {double(right - kAccessoryWidth), 0, double(kAccessoryWidth), double(height)});
    // The text keeps the accessory's inset either way, so its wrapping (and the row heights the
    // screens measure for it) does not change with the accessory.
    right -= kAccessoryWidth;

    int textLeft = left + kMargin;
    if (imageView_->hasImage()) {
        const Size s = imageView_->imageSize();
        const double side =
            std::min<double>({double(kMaxImageSide), double(height - 4), std::max(s.width, s.height)});
        const double scale = std::max(s.width, s.height) > 0 ? side / std::max(s.width, s.height) : 0;
        const double iw = s.width * scale, ih = s.height * scale;
        imageView_->setHidden(false);
        imageView_->setFrame({double(textLeft), (height - ih) / 2, iw, ih});
        textLeft += int(iw) + kMargin;
    } else {
        imageView_->setHidden(true);
    }

    const int textWidth = std::max(0, right - textLeft);
    const bool hasDetail = !detailTextLabel_->text().empty() && style_ != TableViewCellStyle::Default;
    detailTextLabel_->setHidden(!hasDetail);
    if (!hasDetail) {
        textLabel_->setFrame({double(textLeft), 0, double(textWidth), double(height)});
    } else if (style_ == TableViewCellStyle::Subtitle) {
        const int detailHeight = 20;
        textLabel_->setFrame(
            {double(textLeft), 0, double(textWidth), double(std::max(0, height - detailHeight - 2))});
        detailTextLabel_->setFrame(
            {double(textLeft), double(height - detailHeight - 4), double(textWidth), double(detailHeight)});
    } else {
        const int half = textWidth / 2;
        textLabel_->setFrame({double(textLeft), 0, double(half), double(height)});
        detailTextLabel_->setFrame({double(textLeft + half), 0, double(textWidth - half), double(height)});
    }
    w->setAccessibleName(QString::fromStdString(accessibleText()));
}

} // namespace platform::ui

#include "TableViewCell.moc"
