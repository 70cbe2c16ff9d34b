#pragma once
// Picks a picture for the program: a file dialog opened on the user's pictures folder
// (XDG_PICTURES_DIR, else the home folder), showing image files only. present() answers at
// once; a chosen file that reads as an image goes to the delegate's didFinishPickingImage (the
// presenter dismisses the picker there); a file that is no image is logged and the dialog stays
// for another choice; Cancel closes the picker and tells the delegate's didCancel.
//
// The dialog is Qt's own (not the desktop's), so it behaves alike everywhere and can be walked
// by keyboard and screen reader. The delegate is held weakly. Main thread only.
#include <QImage>
#include <QPointer>
#include <memory>
#include <string>

#include <QFileDialog>

namespace platform::ui {

class ImagePicker;
class View;

class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    virtual void didFinishPickingImage(ImagePicker& picker, const QImage& image) = 0;
    virtual void imagePickerDidCancel(ImagePicker& /*picker*/) {}
};

enum class ImagePickerSourceType { PhotoLibrary };

class ImagePicker : public std::enable_shared_from_this<ImagePicker> {
public:
    static std::shared_ptr<ImagePicker> create();
    ~ImagePicker();

    void setDelegate(std::weak_ptr<ImagePickerDelegate> delegate) { delegate_ = std::move(delegate); }
    void setSourceType(ImagePickerSourceType type) { sourceType_ = type; }
    ImagePickerSourceType sourceType() const { return sourceType_; }

    // Opens the dialog over the window that holds the view.
    void presentFromView(View& view);
    void dismiss();
    bool isPresented() const { return dialog_ != nullptr; }
    // The folder the dialog opens in.
    static std::string picturesFolder();

    // What choosing a file in the dialog does (tests call it directly): answers false, and
    // changes nothing, when the file is no image.
    bool pickFile(const std::string& path);
    // What the dialog's Cancel does.
    void cancel();

private:
    ImagePicker() = default;

    std::weak_ptr<ImagePickerDelegate> delegate_;
    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
    QPointer<QFileDialog> dialog_;
};

} // namespace platform::ui
