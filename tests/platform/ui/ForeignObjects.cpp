// Objects of the kind another library hands to Qt's accessibility: this file is built without
// run-time type information, as the web engine's own classes are, so their virtual tables carry
// no type record. Our accessibility factories see such objects whenever they get focus.
#include "ForeignObjects.h"

#include <QWidget>

namespace {

class ForeignWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* e) override { return QWidget::event(e); }
};

class ForeignObject : public QObject {
public:
    using QObject::QObject;

protected:
    bool event(QEvent* e) override { return QObject::event(e); }
};

} // namespace

QWidget* makeForeignWidget(QWidget* parent) {
    return new ForeignWidget(parent);
}

QObject* makeForeignObject(QObject* parent) {
    return new ForeignObject(parent);
}
