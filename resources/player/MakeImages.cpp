// Paints the player's bundle images (buttons, backgrounds, the clock's gradient fill, the default
// artwork) into PNG files, so that no binary image is kept in the repository.
// Usage: corvane_make_images OUTPUT_DIR
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

// A transparent canvas for images whose painting leaves some pixels uncovered. The backgrounds and
// artwork fill every pixel, so they use RGB32 without alpha.
QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A round button face: dark disc with a light rim.
void buttonFace(QPainter& p, int size) {
    p.setRenderHint(QPainter::Antialiasing);
    // The radial gradient is centred on the disc and has the disc's radius, so it runs from grey
    // in the middle to near black at the rim.
    QRadialGradient g(size / 2.0, size / 2.0, size / 2.0);
    g.setColorAt(0, QColor(70, 70, 70));
    g.setColorAt(1, QColor(25, 25, 25));
    // For size 128 the pen is 4 px wide and centred on an outline inset 2 px, so its outer edge
    // meets the image border without being clipped.
    p.setPen(QPen(QColor(200, 200, 200), size / 32.0));
    p.setBrush(g);
    p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
}

QImage playButton() {
    QImage image = canvas(128, 128);
    QPainter p(&image);
    buttonFace(p, 128);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 220, 90));
    // The triangle spans x 48 to 98 around y 64. Its centroid at x (48+48+98)/3 ≈ 64.7 sits near
    // the disc's centre.
    p.drawPolygon(QPolygonF({QPointF(48, 34), QPointF(98, 64), QPointF(48, 94)}));
    return image;
}

QImage stopButton() {
    QImage image = canvas(128, 128);
    QPainter p(&image);
    buttonFace(p, 128);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 70, 60));
    // A 48 px square from 40 to 88, centred on 64.
    p.drawRoundedRect(QRectF(40, 40, 48, 48), 4, 4);
    return image;
}

// A ring with a gap and a bright head, so that turning it reads as loading.
QImage loadingRing() {
    QImage image = canvas(128, 128);
    QPainter p(&image);
    buttonFace(p, 128);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(90, 90, 90), 10, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree: this draws the full grey track.
    p.drawArc(QRectF(30, 30, 68, 68), 0, 360 * 16);
    p.setPen(QPen(QColor(240, 200, 60), 10, Qt::SolidLine, Qt::RoundCap));
    // The yellow arc starts at 12 o'clock (90°) and runs 270° clockwise, leaving one quarter of
    // grey track as the gap.
    p.drawArc(QRectF(30, 30, 68, 68), 90 * 16, -270 * 16);
    return image;
}

QImage arrow(bool right) {
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 230));
    // The two triangles mirror each other about x = 16: the right one has its tip at 24, the left
    // one at 8.
    if (right)
        p.drawPolygon(QPolygonF({QPointF(10, 6), QPointF(24, 16), QPointF(10, 26)}));
    else
        p.drawPolygon(QPolygonF({QPointF(22, 6), QPointF(8, 16), QPointF(22, 26)}));
    return image;
}

QImage greyBackground(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(92, 92, 96));
    g.setColorAt(0.5, QColor(58, 58, 62));
    g.setColorAt(1, QColor(28, 28, 30));
    // fillRect with the gradient covers every pixel, which an RGB32 image needs because it starts
    // with undefined content.
    p.fillRect(image.rect(), g);
    // Faint horizontal brushing.
    p.setPen(QColor(255, 255, 255, 10));
    // Every third row gets a white line at alpha 10 of 255, about 4%.
    for (int y = 0; y < h; y += 3)
        p.drawLine(0, y, w, y);
    return image;
}

// The clock's text fill: light at the top fading to a darker grey, one text line high.
QImage gradientFill(int h) {
    // Only the vertical direction carries the gradient, so the image is 8 px wide and h tall (50
    // or 100 in main).
    QImage image(8, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(250, 250, 250));
    g.setColorAt(1, QColor(150, 150, 155));
    p.fillRect(image.rect(), g);
    return image;
}

QImage albumArt() {
    QImage image(300, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 300, 300);
    g.setColorAt(0, QColor(40, 50, 90));
    g.setColorAt(1, QColor(15, 15, 30));
    p.fillRect(image.rect(), g);
    // Radio waves from a mast.
    p.setBrush(Qt::NoBrush);
    // Arcs of radius 30, 60 and 90 around (150, 120), each spanning 30° to 150°. Their alpha falls
    // from 180 to 130 to 80, so the outer waves fade.
    for (int i = 1; i <= 3; ++i) {
        p.setPen(QPen(QColor(120, 180, 255, 230 - 50 * i), 8, Qt::SolidLine, Qt::RoundCap));
        const double r = 30.0 * i;
        p.drawArc(QRectF(150 - r, 120 - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
    }
    p.setPen(QPen(QColor(220, 220, 230), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(150, 130), QPointF(115, 240));
    p.drawLine(QPointF(150, 130), QPointF(185, 240));
    // The red beacon is drawn last, so it covers the point where both mast legs meet.
    p.setBrush(QColor(240, 90, 70));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(150, 125), 12, 12);
    return image;
}

// The album-art view's picture while the stream names no song: a note on a dark square.
QImage noSongArt() {
    QImage image(300, 300, QImage::Format_RGB32);
    // Filled before painting, because the shapes below cover only part of the RGB32 image.
    image.fill(QColor(30, 30, 36));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(170, 170, 180));
    p.drawEllipse(QPointF(120, 200), 28, 22);
    p.drawEllipse(QPointF(200, 180), 28, 22);
    p.drawRect(QRectF(140, 90, 8, 112));
    p.drawRect(QRectF(220, 70, 8, 112));
    // The beam joins the stem tops (140, 90) and (228, 70) and is 20 px thick, matching the stems'
    // right edges.
    p.drawPolygon(QPolygonF({QPointF(140, 90), QPointF(228, 70), QPointF(228, 90), QPointF(140, 110)}));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // mkpath also succeeds when the folder already exists. Exit code 2 marks wrong usage and 1 a
    // failure to write.
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "corvane_make_images: cannot create %s\n", argv[1]);
        return 1;
    }
    // Each painter runs once, inside the loop. Some painters serve more than one name:
    // openMenu.png and openMenuLeft.png both get the left arrow.
    const std::pair<const char*, std::function<QImage()>> images[] = {
        {"playButton.png", playButton},
        {"loading.png", loadingRing},
        {"stop.png", stopButton},
        {"openMenuLeft.png", [] { return arrow(false); }},
        {"openMenuRight.png", [] { return arrow(true); }},
        {"graybg.png", [] { return greyBackground(320, 480); }},
        {"graybg-568h.png", [] { return greyBackground(320, 568); }},
        {"corvaneipad.png", [] { return greyBackground(768, 1024); }},
        {"gradientfill50.png", [] { return gradientFill(50); }},
        {"gradientfill.png", [] { return gradientFill(100); }},
        {"VazorAlbumArt.png", albumArt},
        {"openMenu.png", [] { return arrow(false); }},
        {"nowplaying.png", noSongArt},
    };
    for (const auto& [name, paint] : images) {
        const QString path = dir + "/" + name;
        // Written under a temporary name, so an interrupted build leaves no broken image.
        const QString tmp = path + ".tmp";
        // QFile::rename fails when the target exists, so the old file is removed first. The comma
        // operator discards remove's result, which lets a first build with no old file go through.
        if (!paint().save(tmp, "PNG") || !(QFile::remove(path), QFile::rename(tmp, path))) {
            std::fprintf(stderr, "corvane_make_images: cannot write %s\n", qPrintable(path));
            // The first failure stops the run; images written before it stay in place.
            return 1;
        }
    }
    return 0;
}
