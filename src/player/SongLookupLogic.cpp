#include "player/SongLookupLogic.h"

#include <QString>

#include <cstring>

#include "platform/foundation/JSONValue.h"
#include "platform/foundation/URLEscaping.h"
#include "platform/foundation/UserDefaults.h"

namespace player {

std::string musicSearchHost() {
    return platform::UserDefaults::standard().stringWithDefault(kMusicSearchHostKey, kDefaultMusicSearchHost,
                                                                kMusicSearchHostEnv);
}

std::string musicLinkHost() {
    return platform::UserDefaults::standard().stringWithDefault(kMusicLinkHostKey, kDefaultMusicLinkHost,
                                                                kMusicLinkHostEnv);
}

std::optional<std::string> escapeAsciiURLText(const std::string& text) {
    // The term is one query value: every character that means something in a query ("&" ends
    // the value, "+" reads as a blank, "=", "#", "%", ";" and the other delimiters) is escaped,
    // so the server reads the artist exactly as the station wrote it.
    return platform::percentEscapeLegalURL(text, ":/?#[]@!$&'()*+,;=%");
}

std::string musicSearchAddress(const std::string& host, const std::string& artist) {
    return "http://" + host + "/search?attribute=artistTerm&limit=200&entity=song&media=music&term=" +
           escapeAsciiURLText(artist).value_or(std::string());
}

namespace {

QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string ss(const QString& text) {
    return text.toUtf8().toStdString();
}

QString cleaned(const QString& name) {
    // The 36 characters that differ between the way stations and the store write a name.
    static const QString kDropped =
        QString::fromUtf8("!\u00A1'\"#$%()*+,\\-./:;<=>\u00BF?@[]^_`{|}~\u00A9\u00AE\u2122");
    QString text = name.toLower();
    text.remove(QChar(u' '));
    text.replace(QChar(u'&'), QStringLiteral("and"));
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!kDropped.contains(c))
            out.append(c);
    }
    return out;
}

// Decomposes and drops the combining marks, so that "é" compares as "e".
QString withoutDiacritics(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out;
}

} // namespace

std::optional<std::string> cleanName(const std::optional<std::string>& name) {
    if (!name)
        return std::nullopt;
    return ss(cleaned(qs(*name)));
}

std::optional<std::string> cleanerName(const std::optional<std::string>& name) {
    if (!name)
        return std::nullopt;
    const QString original = qs(*name);
    QString cut = original;
    for (const char* marker : {" ft", " (ft", " feat", " (feat"}) {
        // Searched in the original without regard to case, not in a lower-cased copy: lower-casing
        // lengthens a few letters ("\u0130" becomes "i" and a combining dot), and a position found
        // there would cut the original too late, keeping part of the marker.
        const qsizetype at = original.indexOf(QLatin1String(marker), 0, Qt::CaseInsensitive);
        if (at >= 0) {
            cut = original.left(at);
            break;
        }
    }
    return ss(cleaned(cut));
}

bool containsIgnoringDiacritics(const std::string& text, const std::string& part) {
    if (part.empty())
        return false;
    const QString needle = withoutDiacritics(qs(part));
    if (needle.isEmpty())
        return false;
    return withoutDiacritics(qs(text)).contains(needle);
}

SongChoice chooseSong(const std::string& replyBytes, const std::optional<std::string>& currentTitle,
                      const std::optional<std::string>& currentAlbum) {
    SongChoice choice;
    const auto document = platform::JSONValue::fromJSON(replyBytes);
    const platform::JSONValue* results = document ? document->member("results") : nullptr;
    if (!results || !results->isArray())
        return choice;

    const auto title = cleanerName(currentTitle);
    const auto album = cleanerName(currentAlbum);
    for (const platform::JSONValue& song : results->items()) {
        // Entries that are not objects carry no song; skip them rather than reading them as
        // songs without a name, which would match at once.
        if (!song.isObject())
            continue;
        // A name that is not text counts as missing.
        const auto name = cleanName(song.stringMember("trackName"));
        const bool titleMatches = title && (!name || containsIgnoringDiacritics(*name, *title));
        const bool albumMatches = album && (!name || containsIgnoringDiacritics(*name, *album));
        if (!titleMatches && !albumMatches)
            continue;
        choice.matched = true;
        choice.songURL = song.stringMember("collectionViewUrl").value_or(std::string());
        choice.artworkURL = song.stringMember("artworkUrl100");
        break;
    }
    return choice;
}

std::vector<std::string> artworkAddresses(const std::string& artworkUrl100) {
    const QString large = qs(artworkUrl100).replace(QLatin1String("100x100"), QLatin1String("400x400"));
    return {ss(large), artworkUrl100};
}

std::optional<std::string> storeLink(const std::optional<std::string>& songURL,
                                     const std::optional<std::string>& artist, const std::string& linkHost) {
    if (!artist || artist->empty())
        return std::nullopt;
    if (songURL && !songURL->empty())
        return *songURL + "&at=" + kStoreAffiliateToken;
    return "itms://" + linkHost + "/WebObjects/MZContentLink.woa/wa/link?path=" + *cleanName(artist) +
           "&at=" + kStoreAffiliateToken;
}

} // namespace player
