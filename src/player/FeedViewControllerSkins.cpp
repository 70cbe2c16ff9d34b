// The player's skins: a picture the user picks, stretched to the screen's size and kept in the
// settings for every player screen, or the device's default background.
#include "player/FeedViewController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "player/PlayerActionsLogic.h"

#include <QBuffer>
#include <QPainter>

using namespace platform::ui;

void FeedViewController::grabImage() {
    // The picker covers the screen, as a screen pushed on top does: a running recording is saved.
    if (isRecording()) {
        saveRecording();
        endRecording();
    }
    imgPicker = ImagePicker::create();
    imgPicker->setDelegate(std::static_pointer_cast<ImagePickerDelegate>(
        std::static_pointer_cast<FeedViewController>(shared_from_this())));
    imgPicker->setSourceType(ImagePickerSourceType::PhotoLibrary);
    imgPicker->presentFromView(*view());
}

void FeedViewController::didFinishPickingImage(ImagePicker& picker, const QImage& image) {
    const Rect screen = mainScreenBounds();
    const double scale = 1.0; // one device pixel per point on the desktop
    platform::log("%f %f", screen.width * scale, screen.height * scale);
    const QImage scaled = imageWithImage(image, screen.width, screen.height);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, "PNG");
    bgimage->setImageData(png.toStdString());
    // Settings hold text: the PNG goes in as base64, as the appearance code reads it.
    platform::UserDefaults::standard().setString("pickedImage", png.toBase64().toStdString());
    picker.dismiss();
}

QImage FeedViewController::imageWithImage(const QImage& image, double width, double height) {
    // Stretched to exactly that size (the aspect ratio is not kept), not opaque.
    QImage out(QSize(int(width), int(height)), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width, height), image);
    painter.end();
    return out;
}

void FeedViewController::deleteImage() {
    platform::UserDefaults::standard().removeObject("pickedImage");
    bgimage->setImage(player::defaultSkinImage(userInterfaceIdiom() == UserInterfaceIdiom::Pad,
                                               mainScreenBounds().height));
}
