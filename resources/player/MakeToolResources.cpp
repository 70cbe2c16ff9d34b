// Paints the tools' button images and synthesises the siren sound, so that neither is kept in
// the repository as a binary.
// Usage: corvane_make_tool_resources OUTPUT_DIR
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

namespace {

constexpr int kSize = 64;

// A rounded square face in the state's colour: grey for a tool at rest, red for a tool in use.
QImage face(const QColor& colour, const std::function<void(QPainter&)>& glyph) {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 220, 220), 2));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(3, 3, kSize - 6, kSize - 6), 10, 10);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    glyph(p);
    return image;
}

const QColor kRest(60, 60, 66);
const QColor kBusy(190, 45, 40);

void clockGlyph(QPainter& p) {
    p.drawEllipse(QPointF(32, 34), 17, 17);
    p.drawLine(QPointF(32, 34), QPointF(32, 24));
    p.drawLine(QPointF(32, 34), QPointF(40, 38));
    p.drawLine(QPointF(16, 16), QPointF(22, 12));
    p.drawLine(QPointF(48, 16), QPointF(42, 12));
}

void crossGlyph(QPainter& p) {
    p.drawLine(QPointF(22, 22), QPointF(42, 42));
    p.drawLine(QPointF(42, 22), QPointF(22, 42));
}

void backGlyph(QPainter& p) {
    p.drawPolyline(QPolygonF({QPointF(38, 18), QPointF(24, 32), QPointF(38, 46)}));
}

void recordGlyph(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 60, 50));
    p.drawEllipse(QPointF(32, 32), 13, 13);
}

void listGlyph(QPainter& p) {
    for (int y : {22, 32, 42})
        p.drawLine(QPointF(20, y), QPointF(44, y));
}

void sirenGlyph(QPainter& p) {
    QPainterPath dome;
    dome.moveTo(18, 44);
    dome.lineTo(18, 34);
    dome.arcTo(QRectF(18, 18, 28, 32), 180, -180);
    dome.lineTo(46, 44);
    dome.closeSubpath();
    p.setBrush(QColor(80, 140, 255));
    p.drawPath(dome);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(14, 48), QPointF(50, 48));
}

void stopGlyph(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(22, 22, 20, 20));
}

void timeGlyph(QPainter& p) {
    p.drawEllipse(QPointF(32, 32), 17, 17);
    p.drawLine(QPointF(32, 32), QPointF(32, 20));
    p.drawLine(QPointF(32, 32), QPointF(41, 32));
}

// Nothing to see: the back button carries it while the timer page is up.
QImage clear() {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

bool savePng(const QString& dir, const char* name, const QImage& image) {
    const QString path = dir + "/" + name;
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "corvane_make_tool_resources: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

void put16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}
void put32(std::string& out, uint32_t v) {
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

// A wailing siren: a tone that rises and falls between 650 and 1,450 Hz twice in four seconds,
// with a little of its octave for an edge. The pass ends where it began (quiet, at the lowest
// pitch), so looping it is seamless.
std::string sirenWave() {
    constexpr int rate = 22050;
    constexpr double seconds = 4.0;
    const int frames = int(rate * seconds);
    std::string data;
    data.reserve(size_t(frames) * 2);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double sweep = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / 2.0); // 0..1..0 every 2 s
        const double freq = 650 + 800 * sweep;
        phase += 2 * std::numbers::pi * freq / rate;
        double s = 0.75 * std::sin(phase) + 0.2 * std::sin(2 * phase);
        // Soft edges at both ends of the pass.
        const double edge = std::min(1.0, std::min(t, seconds - t) / 0.01);
        s *= 0.6 * edge;
        put16(data, uint16_t(int16_t(std::lround(s * 32767))));
    }
    std::string wav = "RIFF";
    put32(wav, uint32_t(36 + data.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);        // PCM
    put16(wav, 1);        // mono
    put32(wav, rate);
    put32(wav, rate * 2); // bytes per second
    put16(wav, 2);        // bytes per frame
    put16(wav, 16);       // bits
    wav += "data";
    put32(wav, uint32_t(data.size()));
    return wav + data;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir))
        return 1;
    bool ok = savePng(dir, "icon_alarm-clock.png", face(kRest, clockGlyph)) &&
              savePng(dir, "cancelAlarm.png", face(kBusy, crossGlyph)) &&
              savePng(dir, "BackButton.png", face(kRest, backGlyph)) &&
              savePng(dir, "clearButton.png", clear()) &&
              savePng(dir, "record.png", face(kRest, recordGlyph)) &&
              savePng(dir, "cancelRecord.png", face(kBusy, listGlyph)) &&
              savePng(dir, "playSiren.png", face(kRest, sirenGlyph)) &&
              savePng(dir, "stopSiren.png", face(kBusy, stopGlyph)) &&
              savePng(dir, "showTime.png", face(kRest, timeGlyph));
    QFile wav(dir + "/USA_Police_Siren.wav");
    const std::string bytes = sirenWave();
    ok = ok && wav.open(QIODevice::WriteOnly) && wav.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    return ok ? 0 : 1;
}
