#pragma once
// A view that shows one image, scaled to fill its frame: a bundle image by name, or an image
// made from PNG bytes (a user's picture). imageName() tells which bundle image it shows (the
// empty text for one made from bytes or none). Screen readers see a graphic named by
// setAccessibilityLabel() (e.g. "Album art"). Main thread only.
#include "platform/ui/View.h"

#include <string>

class QImage;

namespace platform::ui {

class ImageWidget;

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const std::string& imageName);

    void setImage(const std::string& imageName);
    // False when the bytes are no image (the view is then empty).
    bool setImageData(const std::string& pngBytes);
    // A picture decoded already (off the main thread, within a budget: see ImageDecoding.h).
    void setDecodedImage(const QImage& image);
    const std::string& imageName() const { return imageName_; }
    bool hasImage() const;
    // Width and height of the image in pixels (0 x 0 when empty).
    Size imageSize() const;

private:
    ImageWidget* imageWidget() const;
    std::string imageName_;
};

} // namespace platform::ui
