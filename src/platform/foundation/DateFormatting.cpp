#include "platform/foundation/DateFormatting.h"

#include <cstdlib>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform {

namespace {

// The locale the user asked for times in, as POSIX names it.
std::string userTimeLocale() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return "C";
}

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" are the POSIX locale, which ICU calls en_US_POSIX.
std::string icuLocaleName(std::string name) {
    if (const auto cut = name.find_first_of(".@"); cut != std::string::npos)
        name.erase(cut);
    if (name.empty() || name == "C" || name == "POSIX")
        return "en_US_POSIX";
    return name;
}

} // namespace

std::string mediumDateTime(const QDateTime& when, const std::string& localeName) {
    const icu::Locale locale(icuLocaleName(localeName.empty() ? userTimeLocale() : localeName).c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium, locale));
    if (!format) // no locale data at all: Qt's own text is better than nothing
        return when.toString(Qt::TextDate).toStdString();
    // Shown at the clock time `when` carries: its own offset from UTC.
    const QString zoneId = QString::fromLatin1("GMT%1%2:%3")
                               .arg(when.offsetFromUtc() < 0 ? '-' : '+')
                               .arg(std::abs(when.offsetFromUtc()) / 3600, 2, 10, QLatin1Char('0'))
                               .arg(std::abs(when.offsetFromUtc()) / 60 % 60, 2, 10, QLatin1Char('0'));
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.toStdString())));
    icu::UnicodeString text;
    format->format(static_cast<UDate>(when.toMSecsSinceEpoch()), text);
    text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x202F)), icu::UnicodeString(u" "));
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace platform
