#include "platform/ui/TableView.h"

#include "platform/ui/Device.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/ViewWidget.h"

#include "platform/ui/AccessibleFactory.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QWindow>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace platform::ui {

double TableViewDelegate::heightForRowAtIndexPath(TableView& tableView, const IndexPath& /*indexPath*/) {
    return tableView.rowHeight();
}

namespace {

constexpr double kPlainHeaderHeight = 28;
constexpr double kGroupedHeaderHeight = 44;
constexpr double kGroupedGap = 18; // space above a grouped section without a title
// Cells kept per reuse identifier. A data source that makes new cells instead of dequeuing
// would otherwise leave one hidden widget behind for every row scrolled past.
constexpr size_t kMaxPooledCells = 256;

// Keeps the rows up to date when the visible area changes size.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> onResize)
        : QObject(parent), onResize_(std::move(onResize)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            onResize_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onResize_;
};

} // namespace

// The scrolling frame and the content it moves. Qt's own scroll-area interface reads past the
// end of its children when a scroll bar came or went since a screen reader counted them, so
// both get ours (AccessibleFactory.h); the content is the list the rows belong to.
class TableScrollArea : public QScrollArea {
    Q_OBJECT

public:
    std::function<void()> onFocus; // set by the table, cleared when it goes

protected:
    // The frame is the list's stop in the window's Tab order; the keyboard goes on to a row.
    void focusInEvent(QFocusEvent* event) override {
        QScrollArea::focusInEvent(event);
        if (onFocus)
            onFocus();
    }
};

class TableContent : public ViewWidget {
    Q_OBJECT

public:
    explicit TableContent(TableView* owner) : owner_(owner) {}
    TableView* owner() const { return owner_; }
    void detach() { owner_ = nullptr; }

protected:
    // The list holds the focus itself while the keyboard's row is out of view; the keys go on
    // from that row.
    void keyPressEvent(QKeyEvent* event) override {
        const bool plain = !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier));
        if (plain && owner_ && owner_->keyInList(event->key()))
            return;
        ViewWidget::keyPressEvent(event);
    }

private:
    TableView* owner_;
};

bool focusFirstTableOrControl(QWidget* root) {
    if (!root)
        return false;
    for (TableContent* content : root->findChildren<TableContent*>())
        if (content->isVisible() && content->owner() && content->owner()->takeKeyboardFocus(true))
            return true;
    // A list without rows is no place for the keyboard: nothing there shows the focus or is read.
    auto emptyList = [](QWidget* w) {
        auto* area = qobject_cast<TableScrollArea*>(w);
        auto* content = area ? qobject_cast<TableContent*>(area->widget()) : nullptr;
        TableView* table = content ? content->owner() : nullptr;
        if (!table)
            return false;
        for (int section = 0; section < table->numberOfSections(); ++section)
            if (table->numberOfRowsInSection(section) > 0)
                return false;
        return true;
    };
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !emptyList(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
    // A page with nothing to press still takes the keys (Escape goes back from it).
    root->setFocus(Qt::OtherFocusReason);
    return false;
}

namespace {

// A row that has no cell now (it is out of view): a screen reader still finds it in the list,
// reads its text, and can press it or move the focus to it (which scrolls it into view).
class OutOfViewRow : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    OutOfViewRow(TableContent* content, IndexPath indexPath) : content_(content), indexPath_(indexPath) {}

    bool isValid() const override { return table() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return content_ && content_->window() ? content_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(content_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        TableView* t2 = table();
        return t == QAccessible::Name && t2 ? QString::fromStdString(t2->accessibleTextOfRow(indexPath_)) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        TableView* t = table();
        if (!t)
            return {};
        const Rect r = t->rectForRowAtIndexPath(indexPath_);
        return QRect(content_->mapToGlobal(QPoint(int(r.x), int(r.y))), QSize(int(r.width), int(r.height)));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.offscreen = true;
        s.focusable = true;
        s.selectable = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        // After the request has been answered: the press may replace the screen.
        QPointer<TableContent> content = content_;
        const IndexPath ip = indexPath_;
        const bool press = name == pressAction();
        QMetaObject::invokeMethod(
            content,
            [content, ip, press] {
                if (!content || !content->owner())
                    return;
                content->owner()->focusRowAtIndexPath(ip);
                if (press)
                    content->owner()->tapRowAtIndexPath(ip);
            },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    TableView* table() const { return content_ ? content_->owner() : nullptr; }
    QPointer<TableContent> content_;
    IndexPath indexPath_;
};

// The list: its children are the section headers and every row, in order, whether or not
// the row has a cell now.
class TableContentAccessible : public AccessibleWidget {
public:
    explicit TableContentAccessible(TableContent* content) : AccessibleWidget(content, QAccessible::List) {}
    int childCount() const override {
        TableView* t = table();
        return t ? int(t->accessibleChildren().size()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        TableView* t = table();
        if (!t)
            return nullptr;
        const auto children = t->accessibleChildren();
        if (index < 0 || index >= int(children.size()))
            return nullptr;
        const auto& c = children[size_t(index)];
        if (c.widget)
            return QAccessible::queryAccessibleInterface(c.widget);
        return t->outOfViewRowInterface(c.indexPath);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        TableView* t = table();
        if (!t || !child)
            return -1;
        const auto children = t->accessibleChildren();
        for (size_t i = 0; i < children.size(); ++i) {
            const auto& c = children[i];
            if (c.widget ? child->object() == c.widget : child == t->outOfViewRowInterface(c.indexPath, false))
                return int(i);
        }
        return -1;
    }

private:
    TableView* table() const {
        auto* content = static_cast<TableContent*>(widget());
        return content ? content->owner() : nullptr;
    }
};

QAccessibleInterface* tableFactory(const QString& classname, QObject* object) {
    if (auto* area = ownWidget<TableScrollArea>(classname, object))
        return new AccessibleWidget(area, QAccessible::Client);
    if (auto* content = ownWidget<TableContent>(classname, object))
        return new TableContentAccessible(content);
    return nullptr;
}

} // namespace

TableView::TableView(TableViewStyle style) : View(new TableScrollArea), style_(style) {
    static const bool installed = [] {
        QAccessible::installFactory(tableFactory);
        return true;
    }();
    (void)installed;
    QScrollArea* area = scrollArea();
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(false);
    auto* content = new TableContent(this);
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, style == TableViewStyle::Grouped ? QColor(239, 239, 244) : Qt::white);
    content->setPalette(pal);
    area->setWidget(content);
    content_ = content;
    auto* watcher = new ResizeWatcher(area, [this] {
        if (!content_ || !scrollArea())
            return;
        const int width = scrollArea()->viewport()->width();
        if (width == lastWidth_) {
            updateVisibleRows(); // taller or shorter: other rows are in view
            return;
        }
        lastWidth_ = width;
        refreshHeights();
        layoutRows();
    });
    area->viewport()->installEventFilter(watcher);
    resizeWatcher_ = watcher;
    static_cast<TableScrollArea*>(area)->onFocus = [this] { takeKeyboardFocus(); };
    scrolled_ = QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, area,
                                 [this] { updateVisibleRows(); });
    // A new table is as wide as the main screen until a container sizes it.
    const Rect screen = mainScreenBounds();
    setFrame({0, 0, screen.width, screen.height});
}

TableView::~TableView() {
    // The scroll area outlives this part of the object for a moment: nothing may call back.
    QObject::disconnect(scrolled_);
    if (auto* area = static_cast<TableScrollArea*>(scrollArea()))
        area->onFocus = nullptr;
    if (auto* content = static_cast<TableContent*>(content_.data()))
        content->detach();
    delete resizeWatcher_.data();
    clearSections();
    reusePool_.clear();
}

QScrollArea* TableView::scrollArea() const {
    return static_cast<QScrollArea*>(widget());
}

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= int(sections_.size()))
        return 0;
    return int(sections_[size_t(section)].rows.size());
}

std::string TableView::headerTitleForSection(int section) const {
    if (section < 0 || section >= int(sections_.size()))
        return {};
    return sections_[size_t(section)].title;
}

bool TableView::validIndexPath(const IndexPath& ip) const {
    return ip.section >= 0 && ip.section < int(sections_.size()) && ip.row >= 0 &&
           ip.row < int(sections_[size_t(ip.section)].rows.size());
}

TableView::Row& TableView::rowAt(const IndexPath& ip) {
    return sections_[size_t(ip.section)].rows[size_t(ip.row)];
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
    if (!validIndexPath(ip))
        return nullptr;
    return sections_[size_t(ip.section)].rows[size_t(ip.row)].cell;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    if (!shownCells_.count(&cell))
        return std::nullopt;
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].rows.size(); ++r)
            if (sections_[s].rows[r].cell.get() == &cell)
                return IndexPath{int(s), int(r)};
    return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
    if (!validIndexPath(ip))
        return {};
    const Section& section = sections_[size_t(ip.section)];
    if (section.rowTops.size() <= size_t(ip.row))
        return {};
    // Whole points, as the row's widget is placed.
    return {0, double(int(section.rowTops[size_t(ip.row)])), double(int(layoutWidth_)),
            section.rows[size_t(ip.row)].height};
}

double TableView::textLabelWidth(const std::string& imageName) const {
    QScrollArea* area = scrollArea();
    if (!area)
        return 0;
    // Until the table is first laid out its viewport has no size yet; its frame is what the
    // rows will get then, and the heights are asked again if it turns out otherwise.
    const double rowWidth = area->isVisible() ? area->viewport()->width() : frame().width;
    return TableViewCell::textLabelWidthInRow(rowWidth, imageName);
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    for (const Section& section : sections_)
        for (const Row& row : section.rows)
            if (row.cell)
                row.cell->setShowsSeparator(style != TableViewCellSeparatorStyle::None);
}

Point TableView::contentOffset() const {
    QScrollArea* area = scrollArea();
    return area ? Point{0, double(area->verticalScrollBar()->value())} : Point{};
}

void TableView::setContentOffset(const Point& offset, bool /*animated*/) {
    QScrollArea* area = scrollArea();
    if (!area)
        return;
    area->verticalScrollBar()->setValue(int(std::lround(offset.y)));
    updateVisibleRows();
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip) {
    if (!validIndexPath(ip) || !scrollArea())
        return;
    const Section& section = sections_[size_t(ip.section)];
    if (section.rowTops.size() <= size_t(ip.row))
        return;
    const double top = section.rowTops[size_t(ip.row)];
    const double bottom = top + section.rows[size_t(ip.row)].height;
    QScrollBar* bar = scrollArea()->verticalScrollBar();
    const double height = visibleHeight();
    if (top < bar->value())
        bar->setValue(int(std::floor(top)));
    else if (bottom > bar->value() + height)
        bar->setValue(int(std::floor(std::min(top, bottom - height))));
    updateVisibleRows();
}

std::vector<TableView::AccessibleChild> TableView::accessibleChildren() const {
    std::vector<AccessibleChild> children;
    for (size_t s = 0; s < sections_.size(); ++s) {
        if (sections_[s].header)
            children.push_back({sections_[s].header.data(), {}});
        for (size_t r = 0; r < sections_[s].rows.size(); ++r) {
            const auto& cell = sections_[s].rows[r].cell;
            children.push_back({cell ? cell->widget() : nullptr, {int(s), int(r)}});
        }
    }
    return children;
}

QAccessibleInterface* TableView::outOfViewRowInterface(const IndexPath& indexPath, bool make) {
    auto known = outOfViewRows_.find({indexPath.section, indexPath.row});
    if (known != outOfViewRows_.end())
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(known->second))
            return iface;
    if (!make || !validIndexPath(indexPath) || !content_)
        return nullptr;
    auto* iface = new OutOfViewRow(static_cast<TableContent*>(content_.data()), indexPath);
    outOfViewRows_[{indexPath.section, indexPath.row}] = QAccessible::registerAccessibleInterface(iface);
    return iface;
}

void TableView::forgetOutOfViewRows() {
    // Screen readers holding one of them find it gone (Qt answers "no such object").
    for (const auto& [ip, id] : outOfViewRows_)
        QAccessible::deleteAccessibleInterface(id);
    outOfViewRows_.clear();
}

std::string TableView::accessibleTextOfRow(const IndexPath& indexPath) {
    if (!validIndexPath(indexPath))
        return {};
    if (const auto& cell = rowAt(indexPath).cell)
        return cell->accessibleText();
    std::string text;
    readRowOutOfView(indexPath, [&](TableViewCell& cell) { text = cell.accessibleText(); });
    return text;
}

void TableView::readRowOutOfView(const IndexPath& ip, const std::function<void(TableViewCell&)>& read) {
    // Have the data source configure a cell for the row, as it would when the row scrolls in,
    // and read that.
    auto cell = dataSource_ ? dataSource_->cellForRowAtIndexPath(*this, ip) : nullptr;
    if (!cell)
        return;
    read(*cell);
    if (auto shownAt = indexPathForCell(*cell)) {
        // The data source handed back a cell that shows another row and has just changed
        // it: give that row its own cell again.
        recycle(rowAt(*shownAt));
        showRow(*shownAt);
        return;
    }
    if (QWidget* w = cell->widget())
        w->hide();
    putInPool(std::move(cell));
}

std::vector<std::string> TableView::rowTexts(int section) {
    std::vector<std::string> texts;
    if (section < 0 || section >= int(sections_.size()))
        return texts;
    const int rowCount = int(sections_[size_t(section)].rows.size());
    texts.reserve(size_t(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        if (const auto& cell = sections_[size_t(section)].rows[size_t(r)].cell) {
            texts.push_back(cell->textLabel().text());
            continue;
        }
        std::string text;
        readRowOutOfView({section, r}, [&](TableViewCell& cell) { text = cell.textLabel().text(); });
        texts.push_back(text);
    }
    return texts;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty())
        return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    return cell;
}

void TableView::putInPool(std::shared_ptr<TableViewCell> cell) {
    if (!cell || cell->reuseIdentifier().empty())
        return;
    auto& pool = reusePool_[cell->reuseIdentifier()];
    if (pool.size() >= kMaxPooledCells || std::find(pool.begin(), pool.end(), cell) != pool.end())
        return;
    pool.push_back(std::move(cell));
}

void TableView::recycle(Row& row) {
    if (!row.cell)
        return;
    auto cell = std::move(row.cell);
    shownCells_.erase(cell.get());
    // The action handler stays: it ignores cells that show no row, and this may be the very
    // cell whose action is running now.
    cell->setSelected(false);
    cell->setShowsDeleteConfirmation(false);
    if (QWidget* w = cell->widget()) {
        // The focus stays in the list: hiding the focused row would hand it to whatever comes
        // next in the window (another row, which would scroll back to itself, or the bare
        // window).
        if (content_ && (w->hasFocus() || w->isAncestorOf(QApplication::focusWidget())))
            content_->setFocus(Qt::OtherFocusReason);
        w->hide();
    }
    putInPool(std::move(cell));
}

void TableView::clearSections() {
    forgetOutOfViewRows();
    for (Section& section : sections_) {
        for (Row& row : section.rows)
            recycle(row);
        delete section.header.data();
    }
    sections_.clear();
    shownCells_.clear();
}

std::shared_ptr<TableViewCell> TableView::obtainCell(const IndexPath& ip) {
    auto cell = dataSource_ ? dataSource_->cellForRowAtIndexPath(*this, ip) : nullptr;
    // A cell handed back for two rows would sit in both; show it once only.
    if (!cell || shownCells_.count(cell.get()))
        return std::make_shared<TableViewCell>(TableViewCellStyle::Default, std::string());
    // A data source that keeps its own cells may hand back one that waits in the pool.
    auto pool = reusePool_.find(cell->reuseIdentifier());
    if (pool != reusePool_.end())
        pool->second.erase(std::remove(pool->second.begin(), pool->second.end(), cell), pool->second.end());
    return cell;
}

void TableView::showRow(const IndexPath& ip) {
    auto cell = obtainCell(ip);
    rowAt(ip).cell = cell;
    shownCells_.insert(cell.get());
    cell->setActionHandler(
        [this](TableViewCell& c, TableViewCell::Action action, double y) { handleCellAction(c, action, y); });
    cell->setSelected(selected_ == ip);
    cell->setShowsSeparator(separatorStyle_ != TableViewCellSeparatorStyle::None);
    configureEditingControls(*cell, ip);
    const Section& section = sections_[size_t(ip.section)];
    cell->setFrame({0, section.rowTops[size_t(ip.row)], layoutWidth_, section.rows[size_t(ip.row)].height});
    cell->layoutSubviews();
    if (QWidget* w = cell->widget()) {
        if (w->parentWidget() != content_)
            w->setParent(content_);
        w->show();
    }
}

void TableView::reloadData() {
    const bool focused = hasKeyboardFocus();
    clearSections();
    selected_.reset();
    if (!dataSource_ || !content_) {
        layoutRows();
        return;
    }
    const int sectionCount = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
    sections_.resize(size_t(sectionCount));
    for (int s = 0; s < sectionCount; ++s) {
        Section& section = sections_[size_t(s)];
        section.title = dataSource_->titleForHeaderInSection(*this, s);
        if (!section.title.empty()) {
            auto* header = new QLabel(content_);
            header->setTextFormat(Qt::PlainText); // a section title may come from a list
            header->setText(QString::fromStdString(section.title));
            QFont font = systemFontOfSize(style_ == TableViewStyle::Grouped ? 14 : 15,
                                          style_ == TableViewStyle::Plain);
            header->setFont(font);
            header->setIndent(15);
            header->setAlignment(style_ == TableViewStyle::Grouped ? Qt::AlignLeft | Qt::AlignBottom
                                                                   : Qt::AlignLeft | Qt::AlignVCenter);
            if (style_ == TableViewStyle::Plain) {
                header->setAutoFillBackground(true);
                QPalette pal = header->palette();
                pal.setColor(QPalette::Window, QColor(247, 247, 247));
                header->setPalette(pal);
            } else {
                header->setStyleSheet(QStringLiteral("color: rgb(109,109,114)"));
            }
            header->setAccessibleName(header->text());
            header->show();
            section.header = header;
        }
        section.rows.resize(size_t(std::max(0, dataSource_->numberOfRowsInSection(*this, s))));
    }
    refreshHeights();
    layoutRows(); // the rows in view get their cells
    if (focused)
        restoreKeyboardFocus();
}

void TableView::refreshHeights() {
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].rows.size(); ++r) {
            const IndexPath ip{int(s), int(r)};
            double h = delegate_ ? delegate_->heightForRowAtIndexPath(*this, ip) : rowHeight_;
            sections_[s].rows[r].height = std::max(0.0, std::isfinite(h) ? h : rowHeight_);
        }
}

void TableView::configureEditingControls(TableViewCell& cell, const IndexPath& ip) {
    const bool canEdit = dataSource_ && dataSource_->canEditRowAtIndexPath(*this, ip);
    const auto style = canEdit && delegate_ ? delegate_->editingStyleForRowAtIndexPath(*this, ip)
                                            : TableViewCellEditingStyle::Delete;
    const bool deletable = canEdit && style == TableViewCellEditingStyle::Delete;
    const bool movable = canEdit && dataSource_->canMoveRowAtIndexPath(*this, ip);
    cell.setEditingControls(editing_ && deletable, editing_ && movable, deletable);
}

void TableView::updateEditingControls() {
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].rows.size(); ++r)
            if (const auto& cell = sections_[s].rows[r].cell)
                configureEditingControls(*cell, {int(s), int(r)});
}

double TableView::headerHeight(const Section& section) const {
    if (style_ == TableViewStyle::Grouped)
        return section.title.empty() ? kGroupedGap : kGroupedHeaderHeight;
    return section.title.empty() ? 0 : kPlainHeaderHeight;
}

double TableView::visibleHeight() const {
    // Before the table is first shown its viewport has not been laid out yet; the table's own
    // frame (no border, no horizontal scroll bar) is what the viewport will be.
    QScrollArea* area = scrollArea();
    return area ? double(std::max(area->height(), area->viewport()->height())) : 0;
}

void TableView::layoutRows() {
    if (!content_ || !scrollArea())
        return;
    const int width = std::max(0, scrollArea()->viewport()->width());
    layoutWidth_ = width;
    double y = 0;
    for (Section& section : sections_) {
        section.top = y;
        const double hh = headerHeight(section);
        if (section.header)
            section.header->setGeometry(0, int(y), width, int(hh));
        y += hh;
        section.rowTops.resize(section.rows.size() + 1);
        for (size_t r = 0; r < section.rows.size(); ++r) {
            Row& row = section.rows[r];
            section.rowTops[r] = y;
            if (row.cell) {
                row.cell->setFrame({0, y, double(width), row.height});
                row.cell->layoutSubviews();
            }
            y += row.height;
        }
        section.rowTops.back() = y;
    }
    if (style_ == TableViewStyle::Grouped && !sections_.empty())
        y += kGroupedGap;
    content_->resize(width, std::max(int(std::ceil(y)), scrollArea()->viewport()->height()));
    updateVisibleRows();
}

void TableView::updateVisibleRows() {
    if (updatingRows_ || !content_ || !scrollArea())
        return;
    updatingRows_ = true;
    const double height = visibleHeight();
    const double top = scrollArea()->verticalScrollBar()->value() - height / 2;
    const double bottom = scrollArea()->verticalScrollBar()->value() + height * 1.5;
    auto inView = [&](const Section& section, size_t r) {
        return section.rowTops[r] < bottom && section.rowTops[r + 1] > top;
    };
    // First give back the cells of rows that left, so that the rows coming in can reuse them.
    // A row being dragged keeps its cell: the pointer still holds it.
    for (size_t s = 0; s < sections_.size(); ++s) {
        Section& section = sections_[s];
        if (section.rowTops.size() != section.rows.size() + 1)
            continue;
        for (size_t r = 0; r < section.rows.size(); ++r)
            if (section.rows[r].cell && !inView(section, r) && dragging_ != IndexPath{int(s), int(r)})
                recycle(section.rows[r]);
    }
    // The rows sit in the window's Tab order where the list is, not after everything else: right
    // after the list's frame, its own stop. (Qt orders nothing after a widget that takes no focus,
    // as the content does not: rows made when the list first shows would stay the window's last
    // stops, reached from whatever control comes last, however far from the list.)
    QWidget* previous = scrollArea();
    for (size_t s = 0; s < sections_.size(); ++s) {
        if (sections_[s].rowTops.size() != sections_[s].rows.size() + 1)
            continue;
        const std::vector<double>& tops = sections_[s].rowTops;
        // Rows [first, last) end below the top and start above the bottom of the area.
        const size_t first = size_t(std::upper_bound(tops.begin() + 1, tops.end(), top) - (tops.begin() + 1));
        const size_t last = size_t(std::lower_bound(tops.begin(), tops.end() - 1, bottom) - tops.begin());
        for (size_t r = first; r < last && r < sections_[s].rows.size(); ++r) {
            if (!sections_[s].rows[r].cell)
                showRow({int(s), int(r)});
            // Tab goes from row to row in the order they are shown, however cells were reused.
            if (QWidget* w = sections_[s].rows[r].cell->widget()) {
                if (previous)
                    QWidget::setTabOrder(previous, w);
                previous = w;
            }
        }
    }
    updatingRows_ = false;
    // The keyboard's row, scrolled back wholly into view, takes the focus back from the list.
    if (focusRow_ && validIndexPath(*focusRow_) && content_->hasFocus())
        if (const auto& cell = rowAt(*focusRow_).cell) {
            const Rect r = rectForRowAtIndexPath(*focusRow_);
            const double top = scrollArea()->verticalScrollBar()->value();
            if (r.y >= top && r.y + r.height <= top + visibleHeight())
                if (QWidget* w = cell->widget())
                    w->setFocus(Qt::OtherFocusReason);
        }
}

void TableView::setEditing(bool editing, bool /*animated*/) {
    editing_ = editing;
    dragging_.reset();
    updateEditingControls();
    layoutRows();
}

void TableView::deleteRowsAtIndexPaths(std::vector<IndexPath> indexPaths,
                                       TableViewRowAnimation /*animation*/) {
    std::sort(indexPaths.begin(), indexPaths.end(), [](const IndexPath& a, const IndexPath& b) {
        return a.section != b.section ? a.section > b.section : a.row > b.row;
    });
    indexPaths.erase(std::unique(indexPaths.begin(), indexPaths.end()), indexPaths.end());
    forgetOutOfViewRows(); // they name rows by position
    for (const IndexPath& ip : indexPaths) {
        if (!validIndexPath(ip))
            continue;
        auto& rows = sections_[size_t(ip.section)].rows;
        recycle(rows[size_t(ip.row)]);
        rows.erase(rows.begin() + ip.row);
        // The selection stays with its row, which may have moved up.
        if (selected_ == ip)
            selected_.reset();
        else if (selected_ && selected_->section == ip.section && selected_->row > ip.row)
            --selected_->row;
        // The keyboard stays at the deleted row's place (the row that took it).
        if (focusRow_ && focusRow_->section == ip.section && focusRow_->row > ip.row)
            --focusRow_->row;
    }
    bool consistent = dataSource_ && dataSource_->numberOfSectionsInTableView(*this) == int(sections_.size());
    for (int s = 0; consistent && s < int(sections_.size()); ++s)
        consistent = dataSource_->numberOfRowsInSection(*this, s) == int(sections_[size_t(s)].rows.size());
    if (!consistent) {
        reloadData();
        return;
    }
    const bool focused = hasKeyboardFocus();
    updateEditingControls();
    layoutRows();
    if (focused && !indexPathForFocusedRow())
        restoreKeyboardFocus();
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool /*animated*/) {
    if (auto cell = cellForRowAtIndexPath(ip))
        cell->setSelected(false);
    if (selected_ == ip)
        selected_.reset();
}

bool TableView::tapRowAtIndexPath(const IndexPath& ip) {
    if (!validIndexPath(ip) || (editing_ && !allowsSelectionDuringEditing_))
        return false;
    if (selected_ && *selected_ != ip)
        deselectRowAtIndexPath(*selected_, false);
    selected_ = ip;
    if (auto cell = cellForRowAtIndexPath(ip))
        cell->setSelected(true);
    if (delegate_)
        delegate_->didSelectRowAtIndexPath(*this, ip);
    return true;
}

bool TableView::swipeToDeleteRowAtIndexPath(const IndexPath& ip) {
    if (!validIndexPath(ip) || !dataSource_ || !dataSource_->canEditRowAtIndexPath(*this, ip))
        return false;
    if (delegate_ && delegate_->editingStyleForRowAtIndexPath(*this, ip) != TableViewCellEditingStyle::Delete)
        return false;
    dataSource_->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip);
    return true;
}

std::optional<IndexPath> TableView::dragRowAtIndexPath(const IndexPath& from, const IndexPath& proposed) {
    if (!editing_ || !validIndexPath(from) || !dataSource_ ||
        !dataSource_->canEditRowAtIndexPath(*this, from) || !dataSource_->canMoveRowAtIndexPath(*this, from))
        return std::nullopt;
    return performMove(from, proposed);
}

std::optional<IndexPath> TableView::performMove(const IndexPath& from, const IndexPath& proposedIn) {
    if (sections_.empty())
        return std::nullopt;
    // A drop is always somewhere in the table: keep the proposal within its sections and rows
    // (the last place of a section is one past its last row, unless the row comes from there).
    auto clampToTable = [this, &from](IndexPath ip) {
        ip.section = std::clamp(ip.section, 0, int(sections_.size()) - 1);
        const int rows = int(sections_[size_t(ip.section)].rows.size());
        const int last = ip.section == from.section ? rows - 1 : rows;
        ip.row = std::clamp(ip.row, 0, std::max(0, last));
        return ip;
    };
    IndexPath target = clampToTable(proposedIn);
    if (delegate_)
        target = clampToTable(delegate_->targetIndexPathForMoveFromRowAtIndexPath(*this, from, target));
    if (target != from) {
        forgetOutOfViewRows(); // they name rows by position
        auto& source = sections_[size_t(from.section)].rows;
        Row row = std::move(source[size_t(from.row)]);
        source.erase(source.begin() + from.row);
        auto& dest = sections_[size_t(target.section)].rows;
        target.row = std::clamp(target.row, 0, int(dest.size()));
        dest.insert(dest.begin() + target.row, std::move(row));
        // The selection is dropped with the move; no row shows it any more.
        if (selected_)
            if (auto cell = cellForRowAtIndexPath(*selected_))
                cell->setSelected(false);
        selected_.reset();
        dataSource_->moveRowAtIndexPath(*this, from, target);
    }
    updateEditingControls();
    layoutRows();
    return target;
}

IndexPath TableView::proposedIndexPathAt(double contentY, const IndexPath& from) const {
    double y = 0;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        y += headerHeight(section);
        if (contentY < y)
            return {int(s), 0};
        for (size_t r = 0; r < section.rows.size(); ++r) {
            if (contentY < y + section.rows[r].height)
                return {int(s), int(r)};
            y += section.rows[r].height;
        }
    }
    const int last = int(sections_.size()) - 1;
    const int rows = numberOfRowsInSection(last);
    return {last, last == from.section ? std::max(0, rows - 1) : rows};
}

void TableView::handleCellAction(TableViewCell& cell, TableViewCell::Action action, double contentY) {
    const auto ip = indexPathForCell(cell);
    if (!ip)
        return;
    // What the action sets off (a reload, a delete) may let go of this cell; keep it until the
    // action is over, as its widget is still handling the event.
    const auto keep = cell.weak_from_this().lock();
    switch (action) {
    case TableViewCell::Action::Tap:
        tapRowAtIndexPath(*ip);
        break;
    case TableViewCell::Action::Delete: {
        // A row deleted from the keyboard leaves the focus in the list, on the row that took
        // its place.
        const bool focused = indexPathForFocusedRow() == ip;
        if (swipeToDeleteRowAtIndexPath(*ip) && focused && !sections_.empty()) {
            IndexPath next = *ip;
            if (next.section >= int(sections_.size()))
                next = {int(sections_.size()) - 1, 0};
            next.row = std::min(next.row, numberOfRowsInSection(next.section) - 1);
            if (next.row >= 0)
                focusRowAtIndexPath(next);
            else
                takeKeyboardFocus();
        }
        break;
    }
    case TableViewCell::Action::DragStart:
        if (editing_)
            dragging_ = *ip;
        if (QWidget* w = cell.widget())
            w->raise();
        break;
    case TableViewCell::Action::DragMove:
        if (dragging_ && *dragging_ == *ip)
            if (QWidget* w = cell.widget())
                w->move(0, int(contentY - w->height() / 2.0));
        break;
    case TableViewCell::Action::DragEnd:
        if (dragging_ && *dragging_ == *ip) {
            dragging_.reset();
            dragRowAtIndexPath(*ip, proposedIndexPathAt(contentY, *ip));
        }
        break;
    case TableViewCell::Action::MoveUp:
    case TableViewCell::Action::MoveDown: {
        // The row goes one place up or down (where the list lets it) and keeps the keyboard.
        const int step = action == TableViewCell::Action::MoveUp ? -1 : 1;
        if (auto to = dragRowAtIndexPath(*ip, {ip->section, ip->row + step}); to && *to != *ip)
            focusRowAtIndexPath(*to);
        break;
    }
    case TableViewCell::Action::TabbedIn:
        // Tab brings the keyboard back to the row it was on, not to whichever row comes first
        // in the window's focus chain.
        if (auto row = keyboardRow(); row && *row != *ip && focusRowAtIndexPath(*row))
            break;
        [[fallthrough]];
    case TableViewCell::Action::Focused:
        focusRow_ = *ip;
        scrollToRowAtIndexPath(*ip);
        break;
    case TableViewCell::Action::Up:
    case TableViewCell::Action::Down:
    case TableViewCell::Action::Home:
    case TableViewCell::Action::End:
    case TableViewCell::Action::PageUp:
    case TableViewCell::Action::PageDown:
        if (auto to = keyboardTarget(*ip, action))
            focusRowAtIndexPath(*to);
        break;
    }
}

std::optional<IndexPath> TableView::keyboardTarget(const IndexPath& from, TableViewCell::Action action) const {
    // The rows in order across sections, as the keyboard walks them.
    std::vector<IndexPath> rows;
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].rows.size(); ++r)
            rows.push_back({int(s), int(r)});
    if (rows.empty())
        return std::nullopt;
    const auto at = std::find(rows.begin(), rows.end(), from);
    if (at == rows.end())
        return std::nullopt;
    const ptrdiff_t i = at - rows.begin();
    const ptrdiff_t last = ptrdiff_t(rows.size()) - 1;
    // A page is the rows that fit into the visible height from the current one on.
    auto pageStep = [&](int direction) {
        const double page = std::max(1.0, visibleHeight());
        double covered = 0;
        ptrdiff_t j = i;
        while (j + direction >= 0 && j + direction <= last) {
            const IndexPath& next = rows[size_t(j + direction)];
            covered += sections_[size_t(next.section)].rows[size_t(next.row)].height;
            if (covered > page && j != i)
                break;
            j += direction;
        }
        return j;
    };
    switch (action) {
    case TableViewCell::Action::Up:
        return rows[size_t(std::max<ptrdiff_t>(0, i - 1))];
    case TableViewCell::Action::Down:
        return rows[size_t(std::min(last, i + 1))];
    case TableViewCell::Action::Home:
        return rows.front();
    case TableViewCell::Action::End:
        return rows.back();
    case TableViewCell::Action::PageUp:
        return rows[size_t(pageStep(-1))];
    case TableViewCell::Action::PageDown:
        return rows[size_t(pageStep(1))];
    default:
        return std::nullopt;
    }
}

bool TableView::focusRowAtIndexPath(const IndexPath& indexPath) {
    if (!validIndexPath(indexPath))
        return false;
    scrollToRowAtIndexPath(indexPath); // gives the row its cell
    auto cell = cellForRowAtIndexPath(indexPath);
    QWidget* w = cell ? cell->widget() : nullptr;
    if (!w)
        return false;
    w->setFocus(Qt::OtherFocusReason);
    return true;
}

std::optional<IndexPath> TableView::indexPathForFocusedRow() const {
    QWidget* focus = QApplication::focusWidget();
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].rows.size(); ++r)
            if (const auto& cell = sections_[s].rows[r].cell)
                if (QWidget* w = cell->widget(); w && focus && (w == focus || w->isAncestorOf(focus)))
                    return IndexPath{int(s), int(r)};
    return std::nullopt;
}

std::optional<IndexPath> TableView::firstRowInView() const {
    QScrollArea* area = scrollArea();
    if (!area)
        return std::nullopt;
    const double top = area->verticalScrollBar()->value();
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].rows.size(); ++r)
            if (sections_[s].rowTops.size() > r + 1 && sections_[s].rowTops[r + 1] > top)
                return IndexPath{int(s), int(r)};
    return std::nullopt;
}

std::optional<IndexPath> TableView::keyboardRow() const {
    if (focusRow_ && !sections_.empty()) {
        // The same place, or the nearest row before it when the list got shorter.
        IndexPath ip = *focusRow_;
        ip.section = std::min(ip.section, int(sections_.size()) - 1);
        if (ip.section < focusRow_->section)
            ip.row = int(sections_[size_t(ip.section)].rows.size()) - 1;
        ip.row = std::min(ip.row, int(sections_[size_t(ip.section)].rows.size()) - 1);
        while (ip.row < 0 && ip.section > 0) {
            --ip.section;
            ip.row = int(sections_[size_t(ip.section)].rows.size()) - 1;
        }
        if (validIndexPath(ip))
            return ip;
    }
    if (selected_ && validIndexPath(*selected_))
        return selected_;
    return firstRowInView();
}

bool TableView::hasKeyboardFocus() const {
    QWidget* focus = QApplication::focusWidget();
    return content_ && focus && (focus == content_ || content_->isAncestorOf(focus));
}

void TableView::restoreKeyboardFocus() {
    if (auto row = keyboardRow(); row && focusRowAtIndexPath(*row))
        return;
    // No row to be on: the list itself keeps the keys.
    if (content_ && content_->isVisible())
        content_->setFocus(Qt::OtherFocusReason);
}

bool TableView::keyInList(int key) {
    const auto row = keyboardRow();
    if (!row)
        return false;
    TableViewCell::Action action;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return focusRowAtIndexPath(*row) && tapRowAtIndexPath(*row);
    case Qt::Key_Up:
        action = TableViewCell::Action::Up;
        break;
    case Qt::Key_Down:
        action = TableViewCell::Action::Down;
        break;
    case Qt::Key_Home:
        action = TableViewCell::Action::Home;
        break;
    case Qt::Key_End:
        action = TableViewCell::Action::End;
        break;
    case Qt::Key_PageUp:
        action = TableViewCell::Action::PageUp;
        break;
    case Qt::Key_PageDown:
        action = TableViewCell::Action::PageDown;
        break;
    default:
        return false;
    }
    const auto to = keyboardTarget(*row, action);
    return to && focusRowAtIndexPath(*to);
}

bool TableView::takeKeyboardFocus(bool inView) {
    // The row the keyboard was last on, else the selected row, else the first row in view.
    auto row = keyboardRow();
    if (row && inView && scrollArea()) {
        const Rect r = rectForRowAtIndexPath(*row);
        const double top = scrollArea()->verticalScrollBar()->value();
        if (r.y < top || r.y + r.height > top + visibleHeight())
            row = firstRowInView();
    }
    return row && focusRowAtIndexPath(*row);
}

} // namespace platform::ui

#include "TableView.moc"
