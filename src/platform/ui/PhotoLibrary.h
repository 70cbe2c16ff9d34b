#pragma once
// Saving a picture into the user's pictures folder (XDG "PICTURES", e.g. ~/Pictures), the
// desktop's photo library.
//
// The bytes must be an image Qt can read (PNG, JPEG, GIF, ...); it is written as a PNG file
// named "Corvane <date> <time>.png" (a number is added when that exists). The completion runs on
// the main thread, after this call has returned, with the saved file's path or an error text.
// Main thread only.
#include <functional>
#include <string>

namespace platform::ui {

void saveImageToPhotosAlbum(const std::string& imageBytes,
                            std::function<void(const std::string& savedPath, const std::string& error)> completion);

// The folder pictures are saved into.
std::string photosAlbumDirectory();

} // namespace platform::ui
