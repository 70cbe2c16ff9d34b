#include "platform/ui/TextMeasure.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

namespace platform::ui {

QFont systemFontOfSize(double points, bool bold) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, int(std::lround(points))));
    font.setBold(bold);
    return font;
}

namespace {

// Screens measure every row of a list on each reload, thousands of rows at a time, and full
// text layout is the slow part (shaping). Two things keep it quick, both exact:
//  - answers are remembered per (font, width, text), so a reload measures nothing again;
//  - a text that certainly fits on one line is one line high, which needs no layout. "Certainly"
//    is judged from the sum of its characters' advances with a margin for kerning, and only for
//    Latin characters the font itself has (a fallback font could make the line taller, and other
//    scripts are shaped into widths that a sum of advances does not predict).
class Measurer {
public:
    double height(const std::string& text, double points, bool bold, double width) {
        const QFont appFont = QGuiApplication::font();
        if (appFont != appFont_) { // another font: everything measured so far is wrong
            appFont_ = appFont;
            fonts_.clear();
            answers_.clear();
        }
        if (answers_.size() > kMaxAnswers)
            answers_.clear();
        const Key key{std::lround(points), bold, width, text};
        if (auto it = answers_.find(key); it != answers_.end())
            return it->second;
        FontData& font = fontData(key.pixels, bold);
        const QString string = QString::fromStdString(text);
        double answer;
        if (auto oneLine = oneLineWidth(font, string);
            oneLine && *oneLine * 1.05 + 2 <= std::max(1.0, width)) {
            answer = font.lineHeight;
        } else {
            // A huge height stands for "unlimited"; only the wrapped height is read back.
            const QRectF box(0, 0, std::max(1.0, width), 1e7);
            answer = std::ceil(font.metrics.boundingRect(box, Qt::TextWordWrap, string).height());
        }
        answers_.emplace(key, answer);
        return answer;
    }

private:
    struct Key {
        long pixels;
        bool bold;
        double width;
        std::string text;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            size_t h = std::hash<std::string>()(k.text);
            h ^= std::hash<double>()(k.width) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
            h ^= std::hash<long>()(k.pixels * 2 + (k.bold ? 1 : 0)) + 0x9e3779b97f4a7c15ULL + (h << 6) +
                 (h >> 2);
            return h;
        }
    };
    struct FontData {
        explicit FontData(const QFont& font) : metrics(font) {
            lineHeight =
                std::ceil(metrics.boundingRect(QRectF(0, 0, 1e6, 1e7), Qt::TextWordWrap, QStringLiteral("Xg"))
                              .height());
        }
        QFontMetricsF metrics;
        double lineHeight = 0;
        std::unordered_map<char16_t, double> advances; // NaN: not one the font itself has
    };
    static constexpr size_t kMaxAnswers = 50000;

    FontData& fontData(long pixels, bool bold) {
        auto it = fonts_.find({pixels, bold});
        if (it == fonts_.end())
            it =
                fonts_.emplace(std::make_pair(pixels, bold), FontData(systemFontOfSize(double(pixels), bold)))
                    .first;
        return it->second;
    }

    // The width of the text as one line, when it is plain Latin text in the font itself.
    static std::optional<double> oneLineWidth(FontData& font, const QString& text) {
        double sum = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // Printable Latin only: no controls, tabs or line breaks, no soft hyphen.
            if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0xad || u > 0x24f)
                return std::nullopt;
            auto it = font.advances.find(u);
            if (it == font.advances.end()) {
                const double advance = font.metrics.inFont(c) ? font.metrics.horizontalAdvance(c)
                                                              : std::numeric_limits<double>::quiet_NaN();
                it = font.advances.emplace(u, advance).first;
            }
            if (std::isnan(it->second))
                return std::nullopt;
            sum += it->second;
        }
        return sum;
    }

    QFont appFont_;
    std::map<std::pair<long, bool>, FontData> fonts_;
    std::unordered_map<Key, double, KeyHash> answers_;
};

} // namespace

double heightOfText(const std::string& text, double points, bool bold, double width) {
    if (text.empty())
        return 0;
    // Main thread only, like the fonts it uses. Never destroyed: fonts must not outlive the
    // application object, which goes before static objects do.
    static Measurer& measurer = *new Measurer;
    return measurer.height(text, points, bold, width);
}

} // namespace platform::ui
