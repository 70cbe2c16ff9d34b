#include "platform/ui/TableView.h"

#include "platform/ui/Device.h"
#include "platform/ui/TextMeasure.h"

#include <QEvent>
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

// Lays the rows out again when the visible width changes.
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

TableView::TableView(TableViewStyle style) : View(new QScrollArea), style_(style) {
    QScrollArea* area = scrollArea();
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(false);
    auto* content = new QWidget;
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
        if (width == lastWidth_)
            return;
        lastWidth_ = width;
        refreshHeights();
        layoutRows();
    });
    area->viewport()->installEventFilter(watcher);
    resizeWatcher_ = watcher;
    // A new table is as wide as the main screen until a container sizes it.
    const Rect screen = mainScreenBounds();
    setFrame({0, 0, screen.width, screen.height});
}

TableView::~TableView() {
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

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
    if (!validIndexPath(ip))
        return nullptr;
    return sections_[size_t(ip.section)].rows[size_t(ip.row)].cell;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].rows.size(); ++r)
            if (sections_[s].rows[r].cell.get() == &cell)
                return IndexPath{int(s), int(r)};
    return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
    auto cell = cellForRowAtIndexPath(ip);
    if (!cell)
        return {};
    Rect f = cell->frame();
    f.height = sections_[size_t(ip.section)].rows[size_t(ip.row)].height;
    return f;
}

std::vector<std::string> TableView::rowTexts(int section) const {
    std::vector<std::string> texts;
    if (section < 0 || section >= int(sections_.size()))
        return texts;
    for (const Row& row : sections_[size_t(section)].rows)
        texts.push_back(row.cell ? row.cell->textLabel().text() : std::string());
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

void TableView::recycle(Row& row) {
    if (!row.cell)
        return;
    auto cell = std::move(row.cell);
    cell->setActionHandler(nullptr);
    cell->setSelected(false);
    if (QWidget* w = cell->widget())
        w->hide();
    if (!cell->reuseIdentifier().empty())
        reusePool_[cell->reuseIdentifier()].push_back(std::move(cell));
}

void TableView::clearSections() {
    for (Section& section : sections_) {
        for (Row& row : section.rows)
            recycle(row);
        delete section.header.data();
    }
    sections_.clear();
}

void TableView::adoptCell(const std::shared_ptr<TableViewCell>& cell) {
    if (!cell)
        return;
    if (QWidget* w = cell->widget()) {
        w->setParent(content_);
        w->show();
    }
    cell->setActionHandler(
        [this](TableViewCell& c, TableViewCell::Action action, double y) { handleCellAction(c, action, y); });
}

void TableView::reloadData() {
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
            auto* header = new QLabel(QString::fromStdString(section.title), content_);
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
        const int rowCount = std::max(0, dataSource_->numberOfRowsInSection(*this, s));
        section.rows.resize(size_t(rowCount));
        for (int r = 0; r < rowCount; ++r) {
            auto cell = dataSource_->cellForRowAtIndexPath(*this, {s, r});
            if (!cell)
                cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, std::string());
            // A cell handed back twice in one reload would sit in two rows; show it once only.
            for (int earlier = 0; earlier < r; ++earlier)
                if (section.rows[size_t(earlier)].cell == cell)
                    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, std::string());
            adoptCell(cell);
            section.rows[size_t(r)].cell = std::move(cell);
        }
    }
    refreshHeights();
    updateEditingControls();
    layoutRows();
}

void TableView::refreshHeights() {
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].rows.size(); ++r) {
            const IndexPath ip{int(s), int(r)};
            double h = delegate_ ? delegate_->heightForRowAtIndexPath(*this, ip) : rowHeight_;
            sections_[s].rows[r].height = std::max(0.0, std::isfinite(h) ? h : rowHeight_);
        }
}

void TableView::updateEditingControls() {
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].rows.size(); ++r) {
            auto& cell = sections_[s].rows[r].cell;
            if (!cell)
                continue;
            const IndexPath ip{int(s), int(r)};
            const bool canEdit = dataSource_ && dataSource_->canEditRowAtIndexPath(*this, ip);
            const auto style = canEdit && delegate_ ? delegate_->editingStyleForRowAtIndexPath(*this, ip)
                                                    : TableViewCellEditingStyle::Delete;
            const bool deletable = canEdit && style == TableViewCellEditingStyle::Delete;
            const bool movable = canEdit && dataSource_->canMoveRowAtIndexPath(*this, ip);
            cell->setEditingControls(editing_ && deletable, editing_ && movable, deletable);
        }
}

double TableView::headerHeight(const Section& section) const {
    if (style_ == TableViewStyle::Grouped)
        return section.title.empty() ? kGroupedGap : kGroupedHeaderHeight;
    return section.title.empty() ? 0 : kPlainHeaderHeight;
}

void TableView::layoutRows() {
    if (!content_ || !scrollArea())
        return;
    const int width = std::max(0, scrollArea()->viewport()->width());
    double y = 0;
    for (Section& section : sections_) {
        const double hh = headerHeight(section);
        if (section.header)
            section.header->setGeometry(0, int(y), width, int(hh));
        y += hh;
        for (Row& row : section.rows) {
            if (row.cell) {
                row.cell->setFrame({0, y, double(width), row.height});
                row.cell->layoutSubviews();
            }
            y += row.height;
        }
    }
    if (style_ == TableViewStyle::Grouped && !sections_.empty())
        y += kGroupedGap;
    content_->resize(width, std::max(int(std::ceil(y)), scrollArea()->viewport()->height()));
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
    for (const IndexPath& ip : indexPaths) {
        if (!validIndexPath(ip))
            continue;
        auto& rows = sections_[size_t(ip.section)].rows;
        recycle(rows[size_t(ip.row)]);
        rows.erase(rows.begin() + ip.row);
        if (selected_ == ip)
            selected_.reset();
    }
    bool consistent = dataSource_ && dataSource_->numberOfSectionsInTableView(*this) == int(sections_.size());
    for (int s = 0; consistent && s < int(sections_.size()); ++s)
        consistent = dataSource_->numberOfRowsInSection(*this, s) == int(sections_[size_t(s)].rows.size());
    if (!consistent) {
        reloadData();
        return;
    }
    updateEditingControls();
    layoutRows();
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
        auto& source = sections_[size_t(from.section)].rows;
        Row row = std::move(source[size_t(from.row)]);
        source.erase(source.begin() + from.row);
        auto& dest = sections_[size_t(target.section)].rows;
        target.row = std::clamp(target.row, 0, int(dest.size()));
        dest.insert(dest.begin() + target.row, std::move(row));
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
    switch (action) {
    case TableViewCell::Action::Tap:
        tapRowAtIndexPath(*ip);
        break;
    case TableViewCell::Action::Delete:
        swipeToDeleteRowAtIndexPath(*ip);
        break;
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
    }
}

} // namespace platform::ui
