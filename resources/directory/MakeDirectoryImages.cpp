// Paints the directory lists' status images into PNG files: "on.png" (a lit green lamp) for feeds
// that are on the air, "off.png" (a dark grey one) for feeds that are not.
// Usage: corvane_make_directory_images OUTPUT_DIR
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <cstdio>

namespace {

QImage lamp(const QColor& centre, const QColor& edge) {
    const int size = 64;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(size * 0.4, size * 0.4, size * 0.5);
    g.setColorAt(0, centre);
    g.setColorAt(1, edge);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(g);
    p.drawEllipse(QRectF(8, 8, size - 16, size - 16));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane_make_directory_images OUTPUT_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "corvane_make_directory_images: cannot make %s\n", argv[1]);
        return 1;
    }
    const struct {
        const char* name;
        QImage image;
    } images[] = {
        {"on.png", lamp(QColor(150, 255, 120), QColor(30, 150, 40))},
        {"off.png", lamp(QColor(190, 190, 190), QColor(90, 90, 90))},
    };
    for (const auto& entry : images) {
        if (!entry.image.save(dir + "/" + entry.name, "PNG")) {
            std::fprintf(stderr, "corvane_make_directory_images: cannot write %s\n", entry.name);
            return 1;
        }
    }
    return 0;
}
