/*
 * Decodes outside picture bytes within a pixel budget. The size the header declares is read first,
 * and a picture over the budget fails before any pixel is decoded. The rest is decoded at the size
 * it is shown at: the reader scales while decoding where the format allows, and the picture is
 * scaled afterwards otherwise. encodePNG turns a picture back into PNG bytes.
 */
#include "platform/ui/ImageDecoding.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace platform::ui {

QImage decodeImage(const std::string& bytes, const ImageBudget& budget, std::string* error) {
    auto fail = [error](const char* reason) {
        if (error)
            *error = reason;
        return QImage();
    };
    // fromRawData does not copy, so the bytes must outlive the buffer and reader; both are locals
    // here, so they do.
    const QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return fail("not a picture");
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        return fail("not a picture");
    // The product is taken in 64 bits, since 50000 x 50000 would overflow int. A picture exactly
    // at the budget passes.
    if (qint64(declared.width()) * declared.height() > budget.maximumPixels)
        return fail("the picture is too large");
    // The reader's own limit backs the declared size up (a format whose frames grow past it).
    reader.setAllocationLimit(int(std::max<qint64>(1, budget.maximumPixels * 4 / (1024 * 1024) + 1)));
    // Without an aspect ratio the picture is stretched to shownSize. With one, only a larger
    // picture is shrunk: 1000 x 500 into 200 x 200 gives 200 x 100, and expandedTo keeps a side
    // from rounding to 0.
    QSize target = declared;
    if (!budget.keepAspectRatio)
        target = budget.shownSize;
    else if (declared.width() > budget.shownSize.width() || declared.height() > budget.shownSize.height())
        target = declared.scaled(budget.shownSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (target != declared)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return fail("not a picture");
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::string encodePNG(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return out.toStdString();
}

} // namespace platform::ui
