#pragma once
// The widget of a plain View and of our other containers (navigation, table content): screens
// add and remove children under it while screen readers read it (AccessibleFactory.h).
#include <QWidget>

namespace platform::ui {

class ViewWidget : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

} // namespace platform::ui
