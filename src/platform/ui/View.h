#pragma once
// A rectangular area of the screen: the base of every visible element.
//
// A View owns one QWidget (made by the view or handed to its constructor) and deletes it when
// the View goes; subviews are held by their superview and their widgets are children of the
// superview's widget. frame is in the superview's coordinates, alpha is the opacity (0..1),
// hidden is what the program set, independent of whether an ancestor is on screen.
//
// Main thread only.
#include "platform/ui/Geometry.h"

#include <QPointer>
#include <QWidget>
#include <initializer_list>
#include <memory>
#include <vector>

class QGraphicsOpacityEffect;

namespace platform::ui {

class View : public std::enable_shared_from_this<View> {
public:
    View();
    // Takes ownership of a widget without a parent.
    explicit View(QWidget* widget);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The widget, or null when Qt has already deleted it with a parent window.
    QWidget* widget() const { return widget_; }

    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const;

    double alpha() const { return alpha_; }
    void setAlpha(double alpha);

protected:
    // Shows alpha_ on the widget: by default through an opacity effect, which draws the widget
    // into a picture of its own first; a view that paints itself can apply it more cheaply.
    virtual void applyAlpha();

public:

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);

    // The added view comes after the views added before it for Tab, also when it is added
    // after the screen was built.
    void addSubview(const std::shared_ptr<View>& view);
    // Puts a widget that came into being after its screen was built (inside a view of ours) at
    // its place in the Tab order: after the widgets of the views added before it.
    static void placeInTabOrder(QWidget* widget);
    // Tab goes through the views in this order (each view's own controls in the order they were
    // added), for a screen whose reading order is not the order its views were built in.
    static void setTabOrder(std::initializer_list<const View*> views);
    void removeFromSuperview();
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }

    // The accessible name screen readers announce for this view (labels and buttons keep it
    // equal to their text).
    void setAccessibilityLabel(const std::string& label);
    std::string accessibilityLabel() const;

private:
    QPointer<QWidget> widget_;
    QGraphicsOpacityEffect* opacity_ = nullptr; // owned by widget_, made on first use
    double alpha_ = 1.0;
    bool hidden_ = false;
    View* superview_ = nullptr; // the superview holds this view, not the other way round
    std::vector<std::shared_ptr<View>> subviews_;
};

} // namespace platform::ui
