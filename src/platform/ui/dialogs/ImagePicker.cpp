/*
 * Wraps a Qt file dialog that picks one existing image file. presentFromView() opens it on
 * picturesFolder() with a filter built from every format QImageReader can read. The dialog's
 * fileSelected goes to pickFile() and its rejected goes to cancel(). Its lambdas hold the picker
 * weakly, so the presenter must keep the picker alive. dismiss() drops the dialog, and the
 * delegate then hears nothing more from it.
 */
#include "platform/ui/dialogs/ImagePicker.h"

#include "platform/foundation/Log.h"
#include "platform/ui/View.h"

#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

namespace platform::ui {

std::shared_ptr<ImagePicker> ImagePicker::create() {
    return std::shared_ptr<ImagePicker>(new ImagePicker);
}

ImagePicker::~ImagePicker() {
    delete dialog_.data();
}

std::string ImagePicker::picturesFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return folder.toStdString();
}

void ImagePicker::presentFromView(View& view) {
    if (dialog_)
        return;
    QWidget* anchor = view.widget() ? view.widget()->window() : nullptr;
    dialog_ = new QFileDialog(anchor, QStringLiteral("Pick New Skin"), QString::fromStdString(picturesFolder()));
    dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << "*." + QString::fromLatin1(format);
    dialog_->setNameFilter("Images (" + patterns.join(' ') + ")");
    dialog_->setAccessibleName(QStringLiteral("Pick New Skin"));
    dialog_->setWindowModality(Qt::WindowModal);
    std::weak_ptr<ImagePicker> weak = weak_from_this();
    // Keep the dialog open on a file that is no image: the choice is checked before accepting.
    QObject::connect(dialog_, &QFileDialog::fileSelected, dialog_, [weak](const QString& file) {
        if (auto self = weak.lock())
            self->pickFile(file.toStdString());
    });
    QObject::connect(dialog_, &QDialog::rejected, dialog_, [weak] {
        if (auto self = weak.lock())
            self->cancel();
    });
    dialog_->open();
}

bool ImagePicker::pickFile(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    // Applies the file's orientation metadata, so the delegate gets the picture upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        logLine("image picker: not an image: " + reader.errorString().toStdString());
        if (dialog_)
            dialog_->open(); // ask again
        return false;
    }
    // The delegate may drop its last reference to the picker during the call; keep holds it until
    // this returns. On success the dialog is not closed here.
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock())
        delegate->didFinishPickingImage(*this, image);
    return true;
}

void ImagePicker::cancel() {
    auto keep = shared_from_this();
    // Dismissing first means the delegate already sees isPresented() as false.
    dismiss();
    if (auto delegate = delegate_.lock())
        delegate->imagePickerDidCancel(*this);
}

void ImagePicker::dismiss() {
    if (QFileDialog* dialog = dialog_) {
        // Nulled before the hide, so isPresented() is false from here on and the destructor will
        // not delete the dialog a second time.
        dialog_ = nullptr;
        dialog->blockSignals(true);
        dialog->hide();
        // Deferred because dismiss can run from inside this dialog's own signals.
        dialog->deleteLater();
    }
}

} // namespace platform::ui
