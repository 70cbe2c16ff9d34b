#pragma once
// The widget of a plain View and of our other containers (navigation, table content): screens
// add and remove children under it while screen readers read it (AccessibleFactory.h).
#include <QScrollArea>
#include <QWidget>

namespace platform::ui {

class ViewWidget : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

// A scrolling frame of ours (the window's, when the desktop makes it smaller than the screen).
class ScrollFrame : public QScrollArea {
    Q_OBJECT

public:
    using QScrollArea::QScrollArea;
};

} // namespace platform::ui
