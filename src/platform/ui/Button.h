#pragma once
// A push button. An image button's state is the name of the image it shows: screens compare
// currentImageName() with a name to learn what the button stands for. A button may also carry a
// title (shown when it has no image). Its accessible name is its title, or, for an image button,
// what the screen sets with setAccessibilityLabel() (saying what a tap does, e.g. "Play").
//
// The drawn image can turn about the button's centre: addRotationAnimation() runs one turn and
// reports its end to a completion handler; removeAllAnimations() ends a running turn unfinished.
//
// Ownership: the button owns its widget (a View). Actions are std::functions; a screen that
// hands one in captures itself weakly when the button must not keep it alive. Main thread only.
#include "platform/ui/TextStyle.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <functional>
#include <string>

class QVariantAnimation;

namespace platform::ui {

class ButtonWidget;

class Button : public View {
public:
    Button();
    ~Button() override;

    // Shows the bundle image of that name for the normal state (empty: no image).
    void setImage(const std::string& imageName);
    // Shows an image made from PNG bytes (its name is then the empty text).
    void setImageData(const std::string& pngBytes);
    const std::string& currentImageName() const { return imageName_; }
    // The image could be read (false for a missing resource or bad bytes).
    bool hasImage() const;

    // Title for the normal state.
    void setTitle(const std::string& title);
    const std::string& title() const { return title_; }
    // The plate a title is drawn on, in that colour instead of the light or dark one that
    // follows the text colour (a clear colour goes back to that).
    void setTitlePlateColor(const Color& color);

    // A button that switches something on and off (a toggle) says whether it is on now: screen
    // readers hear it as checked or not, where the eye sees it in the picture. A button never set
    // this way is a plain push button. A tap does not change it; the screen sets it.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    // The action a tap runs (replaces any earlier one).
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // Runs the action as a tap does (tests and keyboard activation).
    void sendAction();

    // One turn of the drawn image (0 to 2 pi, linear) in the given time; completion(finished)
    // runs when it ends: finished is true when the turn ran to its end, false when it was
    // removed. Replaces a running turn (which then reports false).
    void addRotationAnimation(double durationSeconds, std::function<void(bool finished)> completion);
    // Ends every running animation, unfinished.
    void removeAllAnimations();
    bool isAnimating() const;
    // The drawn image's current angle in radians (0 when still).
    double rotationAngle() const;

private:
    ButtonWidget* buttonWidget() const;

    std::string imageName_;
    std::string title_;
    bool selected_ = false;
    std::function<void()> action_;
    QPointer<QVariantAnimation> spin_;
    std::function<void(bool)> spinCompletion_;
};

} // namespace platform::ui
