/*
 * Decodes the bytes with Qt, writes them as a PNG into the pictures folder under a timestamped
 * name, and reports the outcome through a completion posted to the main queue. Decoding and
 * writing happen at once on the calling thread; only the completion is deferred.
 */
#include "platform/ui/PhotoLibrary.h"

#include "platform/foundation/MainQueue.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

namespace platform::ui {

std::string photosAlbumDirectory() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Falls back to ~/Pictures when Qt reports no writable pictures location.
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/Pictures");
    return dir.toStdString();
}

void saveImageToPhotosAlbum(const std::string& imageBytes,
                            std::function<void(const std::string&, const std::string&)> completion) {
    std::string path;
    std::string error;
    QImage image;
    if (imageBytes.empty() ||
        !image.loadFromData(reinterpret_cast<const uchar*>(imageBytes.data()), int(imageBytes.size()))) {
        error = "The data is not an image.";
    } else {
        const QString dir = QString::fromStdString(photosAlbumDirectory());
        if (!QDir().mkpath(dir)) {
            error = "The pictures folder cannot be made.";
        } else {
            const QString stem = dir + QStringLiteral("/Corvane ") +
                                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
            QString file = stem + QStringLiteral(".png");
            // Numbering starts at 2: when "<stem>.png" exists it tries "<stem> 2.png", then
            // "<stem> 3.png", and so on until a name is free.
            for (int n = 2; QFileInfo::exists(file); ++n)
                file = stem + QStringLiteral(" ") + QString::number(n) + QStringLiteral(".png");
            if (image.save(file, "PNG"))
                path = file.toStdString();
            else
                error = "The picture could not be written.";
        }
    }
    // Every outcome, early failures included, ends here with exactly one of path or error
    // non-empty.
    platform::dispatchMain([completion = std::move(completion), path, error] {
        if (completion)
            completion(path, error);
    });
}

} // namespace platform::ui
