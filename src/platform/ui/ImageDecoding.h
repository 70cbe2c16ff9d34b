#pragma once
// Pictures from outside (map tiles, album art) decoded within a pixel budget, on any thread.
//
// A picture's bytes say little about its memory: a 100 KB PNG can declare 5700 x 5700 pixels,
// 130 MB once decoded. The size a picture declares is read first; a picture larger than the
// budget is refused without being decoded, and one within it is decoded straight to the size it
// is shown at (the reader scales while decoding where the format allows).
#include <QImage>
#include <QSize>

#include <string>

namespace platform::ui {

struct ImageBudget {
    QSize shownSize;             // the picture is made to fit in this (never enlarged)
    qint64 maximumPixels = 0;    // most pixels a picture may declare (width x height)
    bool keepAspectRatio = true; // false: made exactly shownSize (map tiles)
};

// The decoded picture, or a null image with the reason in *error (no picture, too large).
QImage decodeImage(const std::string& bytes, const ImageBudget& budget, std::string* error = nullptr);

// The picture as PNG bytes (empty when it cannot be encoded).
std::string encodePNG(const QImage& image);

} // namespace platform::ui
