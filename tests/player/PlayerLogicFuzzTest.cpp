// Random and damaged outside input to the player's pure logic, from a fixed seed, for a bounded
// number of rounds: playlist answers, feed-detail answers, metadata blocks, song names and
// music-search replies. Under the sanitizer builds this finds reads outside the input; here it
// checks the rules the player relies on for any input.
#include "core/Feed.h"
#include "player/FeedResolution.h"
#include "player/NowPlayingLogic.h"
#include "player/SongLookupLogic.h"

#include <gtest/gtest.h>

#include <QString>

#include <map>
#include <random>

using namespace FeedResolution;

namespace {

// Random text built from pieces that matter to the reader under test and random bytes.
std::string randomText(std::mt19937& rng, const std::vector<std::string>& pieces, int maxPieces) {
    std::string text;
    // The count runs from 0 to maxPieces inclusive, so an empty text is a possible result;
    // maxPieces 40 gives 41 possible counts. The pieces list must not be empty, or the modulo
    // below divides by zero.
    const int n = int(rng() % (maxPieces + 1));
    for (int i = 0; i < n; ++i) {
        // One pick in five is a single byte cut from a 32-bit random value, so NUL and bytes above
        // 0x7F appear, not just the listed pieces.
        if (rng() % 5 == 0)
            text.push_back(static_cast<char>(rng()));
        else
            text += pieces[rng() % pieces.size()];
    }
    return text;
}

// The separator goes only between pieces: {"a","b"} with "\n" gives "a\nb", and both {} and {""}
// give "". The tests use this as the inverse of a split.
std::string join(const std::vector<std::string>& pieces, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i)
        out += (i ? separator : "") + pieces[i];
    return out;
}

// ---- playlists ------------------------------------------------------------------------------

const std::vector<std::string> kPlaylistPieces = {"[playlist]",
                                                  "File1",
                                                  "File10",
                                                  "file1",
                                                  "FILE1",
                                                  "File2",
                                                  "=",
                                                  "==",
                                                  "http://127.0.0.1:8000/a",
                                                  "https://h/x?y=1&z=2",
                                                  "http",
                                                  "\n",
                                                  "\r\n",
                                                  "\r",
                                                  "\n\r",
                                                  "#EXTM3U",
                                                  "#EXTINF:-1,Title",
                                                  "Title1=",
                                                  "NumberOfEntries=1",
                                                  " ",
                                                  "\xC3\xA9",
                                                  "\xFF\xFE",
                                                  std::string(1, '\0'),
                                                  "Length1=-1"};

TEST(PlaylistFuzz, LinesAndAddressesFollowTheRulesForAnyAnswer) {
    // A fixed seed makes every round repeat exactly, and SCOPED_TRACE prints the body of a failing
    // round.
    std::mt19937 rng(20240616);
    for (int round = 0; round < 3000; ++round) {
        std::string body = randomText(rng, kPlaylistPieces, 40);
        // Rounds 0, 500, ... 2500 (six rounds) append a File1 line of 1<<20 = 1048576 'h' bytes
        // and then 1000 '=' signs.
        if (round % 500 == 0)
            body += "File1=" + std::string(1 << 20, 'h') + "=" + std::string(1000, '=') + "\n"; // a huge line
        // The trace is cut to 300 bytes so a failure does not print the megabyte line.
        SCOPED_TRACE(testing::PrintToString(body.size() > 300 ? body.substr(0, 300) : body));

        const auto lines = bodyLines(body);
        // Even an empty body must give one line, the empty one.
        ASSERT_FALSE(lines.empty());
        // Joining with "\n" must rebuild the body byte for byte. So the lines split only at "\n",
        // keep any "\r", and lose nothing between splits.
        EXPECT_EQ(join(lines, "\n"), body);

        const auto m3u = m3uStreamAddress(body);
        // m3uStreamAddress must equal the last line that holds "http" anywhere, found
        // case-sensitively. This includes a bare "http" piece, and gives nullopt when no line has
        // it.
        std::optional<std::string> lastHttpLine;
        for (const auto& line : lines)
            if (line.find("http") != std::string::npos)
                lastHttpLine = line;
        EXPECT_EQ(m3u, lastHttpLine);

        const PlsReading pls = readPls(body);
        // The flag follows a case-sensitive search, so "file1" and "FILE1" leave it false while
        // "File10" sets it.
        EXPECT_EQ(pls.sawFile1, body.find("File1") != std::string::npos);
        // Whatever address is read holds no "=" or "\n", and it occurs in the body directly after
        // some "=".
        if (pls.address) {
            EXPECT_EQ(pls.address->find('='), std::string::npos);
            EXPECT_EQ(pls.address->find('\n'), std::string::npos);
            // It stands in the body right after a "=".
            EXPECT_NE(body.find("=" + *pls.address), std::string::npos);
        }
    }

    // The address of a File1 line comes through as it stands, whatever the line end.
    for (const std::string end : {"", "\n", "\r\n", "\r"}) {
        const PlsReading pls = readPls("[playlist]\r\nFile1=http://127.0.0.1/s" + end + "Title1=x\n");
        // The extra "\r" appears only for the "\r\n" and "\r" ends, and "Title1" only for the
        // empty and "\r" ends.
        EXPECT_EQ(pls.address, "http://127.0.0.1/s" + std::string(end == "\r\n" || end == "\r" ? "\r" : "") +
                                   (end.empty() || end == "\r" ? "Title1" : ""));
    }
}

// ---- feed detail ----------------------------------------------------------------------------

// An attribute value written with the escapes XML needs, and what it reads back as.
std::pair<std::string, std::string> xmlValue(std::mt19937& rng) {
    // Each pair is an escaped form and the text it reads back as. Entity and numeric references
    // decode, and a tab reads back as a space, as XML attribute values are normalized. No piece
    // writes a raw double quote.
    static const std::vector<std::pair<std::string, std::string>> kPieces = {{"a", "a"},
                                                                             {"Z", "Z"},
                                                                             {" ", " "},
                                                                             {"&amp;", "&"},
                                                                             {"&lt;", "<"},
                                                                             {"&gt;", ">"},
                                                                             {"&quot;", "\""},
                                                                             {"&apos;", "'"},
                                                                             {"&#x41;", "A"},
                                                                             {"&#233;", "\xC3\xA9"},
                                                                             {"\xE2\x82\xAC", "\xE2\x82\xAC"},
                                                                             {"&#10;", "\n"},
                                                                             {"\t", " "},
                                                                             {"/", "/"},
                                                                             {"=", "="},
                                                                             {"'", "'"}};
    std::string written;
    std::string read;
    // From 0 to 9 pieces, so a present attribute may have an empty value. That value is expected
    // as "", not as unset.
    const int n = int(rng() % 10);
    for (int i = 0; i < n; ++i) {
        // The written and read texts grow in step, so read is always the decoded form of written.
        const auto& [w, r] = kPieces[rng() % kPieces.size()];
        written += w;
        read += r;
    }
    return {written, read};
}

TEST(FeedDetailFuzz, GeneratedAnswersFillTheFeedAndDamagedOnesNeverBreakIt) {
    static const char* const kFeedFields[] = {"descr", "id",    "status", "listeners",
                                              "genre", "mount", "bitrate"};
    std::mt19937 rng(20240617);
    testing::internal::CaptureStderr(); // the parse errors of damaged answers are logged
    for (int round = 0; round < 400; ++round) {
        // A well-formed answer: the last of each element wins; a missing attribute unsets.
        std::map<std::string, std::optional<std::string>> expected;
        std::string document = "<?xml version=\"1.0\"?>\n<response>";
        // Each answer has 1 to 5 top-level elements under <response>.
        const int elements = 1 + int(rng() % 5);
        for (int e = 0; e < elements; ++e) {
            // Kinds 0 to 2 fill the feed, and kind 3, "other", does not. Its descr and host are
            // never recorded in expected, so they must not overwrite the values of feed or relay
            // elements.
            const uint32_t kind = rng() % 4;
            const char* name = kind == 0 ? "feed" : kind == 1 ? "county" : kind == 2 ? "relay" : "other";
            std::vector<std::string> fields;
            if (kind == 0)
                fields.assign(std::begin(kFeedFields), std::end(kFeedFields));
            else if (kind == 1)
                fields = {"lat", "lon"};
            else if (kind == 2)
                fields = {"host", "port"};
            else
                fields = {"descr", "host"};
            document += std::string("<") + name;
            for (const std::string& field : fields) {
                std::optional<std::string> value;
                // Three fields in four get an attribute. A skipped field still records nullopt for
                // kinds 0 to 2. So feed descr="a" followed by a feed with no descr expects descr
                // unset.
                if (rng() % 4 != 0) {
                    auto [written, read] = xmlValue(rng);
                    // Apostrophe quoting is used only when the written value has no apostrophe.
                    // Double quoting is always possible, since no piece writes a raw '"'.
                    const bool apostrophes = rng() % 2 && written.find('\'') == std::string::npos;
                    document += " " + field + (apostrophes ? "='" + written + "'" : "=\"" + written + "\"");
                    value = read;
                }
                if (kind < 3)
                    expected[field] = value;
            }
            // Half the elements have an inner <x descr="inner"/> child. It must not change descr,
            // because it is not one of the read elements.
            document += rng() % 2 ? "/>" : "><x descr=\"inner\"/></" + std::string(name) + ">";
        }
        document += "</response>";
        SCOPED_TRACE(document);

        Feed feed;
        // The id is set before parsing. It is checked only if some feed element was generated, and
        // then against that element's id attribute.
        feed.setCid("7");
        // A well-formed answer must parse with a true result.
        ASSERT_TRUE(parseFeedDetail(feed, document));
        // Maps each recorded field name to the matching Feed accessor. Every key that expected can
        // hold is present here, so at() finds it.
        const std::map<std::string, const Feed::Text*> actual = {
            {"descr", &feed.cdescr()},         {"id", &feed.cid()},       {"status", &feed.cstatus()},
            {"listeners", &feed.clisteners()}, {"genre", &feed.cgenre()}, {"mount", &feed.cmount()},
            {"bitrate", &feed.cbitrate()},     {"lat", &feed.clat()},     {"lon", &feed.clon()},
            {"host", &feed.chost()},           {"port", &feed.cport()}};
        for (const auto& [field, value] : expected)
            EXPECT_EQ(*actual.at(field), value) << field;

        // The same answer damaged: it either parses or reports false; either way the feed stays
        // readable and the labels follow its fields.
        std::string damaged = document;
        for (int i = 0; i < 1 + int(rng() % 6); ++i) {
            // A position equal to the size appends at the end. An erase there, or one running past
            // the end, is clamped by std::string::erase.
            const size_t at = rng() % (damaged.size() + 1);
            if (rng() % 2)
                damaged.insert(at, 1, "<>&\"'=/\xC3\xFF"[rng() % 9]);
            else
                damaged.erase(at, rng() % 8);
        }
        Feed other;
        // The result is ignored; the damaged answer may be read or rejected. The checks below only
        // need the labels to agree with whatever fields the fresh feed ended with.
        parseFeedDetail(other, damaged);
        const LabelTexts labels = labelTexts(other);
        EXPECT_EQ(labels.feedInfo, other.cdescr());
        EXPECT_EQ(labels.listeners.has_value(), other.clisteners().has_value());
    }
    testing::internal::GetCapturedStderr();
}

// The whole resolution with every answer random: it must end with some address for any feed.
TEST(FeedResolutionFuzz, RandomAnswersToEveryLoad) {
    std::mt19937 rng(20240618);
    testing::internal::CaptureStderr(); // failed loads and parses are logged
    // The hosts include playlist-looking addresses by suffix or query, a bare host, an empty host,
    // and strings that are only a suffix or a query.
    static const char* const kHosts[] = {"http://127.0.0.1/list.m3u",
                                         "http://127.0.0.1/list.pls?x=1",
                                         "http://127.0.0.1/s",
                                         "127.0.0.1",
                                         "http://127.0.0.1/a.pls/",
                                         ".m3u",
                                         "",
                                         "?.pls"};
    // The ports are a mix of words, a number and the empty string.
    static const char* const kPorts[] = {"User", "ShoutCast", "8000", ""};
    for (int round = 0; round < 400; ++round) {
        Feed feed;
        if (rng() % 2)
            feed.setCid(std::to_string(rng() % 100));
        feed.setChost(std::string(kHosts[rng() % std::size(kHosts)]));
        feed.setCport(std::string(kPorts[rng() % std::size(kPorts)]));
        if (rng() % 2)
            feed.setCmount("/m");
        // Every third round answers with feed-detail XML, and the other rounds with playlist-like
        // noise.
        const std::string body = round % 3 == 0 ? "<feed mount=\"/x\"/><relay host=\"h\" port=\"1\"/>"
                                                : randomText(rng, kPlaylistPieces, 30);
        // One answer in three carries status 404. One load in five fails outright with an error
        // text and no body.
        const long status = rng() % 3 == 0 ? 404 : 200;
        const bool answers = rng() % 5 != 0;
        // The lambda answers every request the same way within a round. It fills the response and
        // error only through non-null pointers.
        auto load = [&](const platform::URLRequest&, platform::URLResponse* response,
                        std::string* error) -> std::optional<std::string> {
            if (!answers) {
                if (error)
                    *error = "Could not connect.";
                return std::nullopt;
            }
            if (response)
                response->statusCode = status;
            return body;
        };
        const Resolution resolution = resolveStreamAddress(feed, "http://127.0.0.1/before", load);
        // The labels of the result must equal those computed from the feed after resolution.
        EXPECT_EQ(resolution.labels, labelTexts(feed));
    }
    testing::internal::GetCapturedStderr();
}

// ---- metadata blocks ------------------------------------------------------------------------

TEST(MetadataFuzz, SplitAndDecisionFollowTheRulesForAnyBlock) {
    // The pieces mix the block's keys and separators with the player's own marker strings, so
    // those special cases are reached by chance.
    const std::vector<std::string> pieces = {"StreamTitle",
                                             "StreamUrl",
                                             "=",
                                             ";",
                                             "'",
                                             "''",
                                             " - ",
                                             "-",
                                             " -",
                                             "- ",
                                             " ",
                                             "Artist",
                                             "Album",
                                             "Song",
                                             player::kNotASongTitle,
                                             player::kStationAnnouncementArtist,
                                             "\xC3\xA9",
                                             "\xE9",
                                             std::string(1, '\0')};
    std::mt19937 rng(20240619);
    for (int round = 0; round < 4000; ++round) {
        std::optional<std::string> block;
        // Every tenth round has no block at all. Of the rest, rounds divisible by 3 get a
        // StreamTitle='...'; wrapper and the others get loose text.
        if (round % 10 != 0)
            block = round % 3 == 0 ? "StreamTitle='" + randomText(rng, pieces, 8) + "';"
                                   : randomText(rng, pieces, 20);
        player::NowPlayingSong previous;
        // Half the rounds start with a previous song, whose title is either "Song" or "Other".
        if (rng() % 2)
            previous = {std::string("Artist"), std::string(rng() % 2 ? "Song" : "Other"), std::string()};
        player::MetadataContext context;
        context.uiIsVisible = rng() % 2;
        context.showInfo = rng() % 2;
        context.feedTitleHidden = rng() % 2;
        context.titleLabelText = rng() % 2 ? "Shown" : "";
        SCOPED_TRACE(testing::PrintToString(block));

        const auto out = player::nowPlayingForMetadata(block, previous, context);
        const auto title = block ? player::streamTitleOfMetadata(*block) : std::nullopt;
        // hasStreamTitle must agree with streamTitleOfMetadata on the same block, and is false
        // when there is no block.
        EXPECT_EQ(out.hasStreamTitle, title.has_value());
        if (title) {
            std::string bare = *title;
            // The title's parts, joined by " - ", must equal the title with every apostrophe
            // removed. A title that exists always yields at least one part, even if that part is
            // empty.
            std::erase(bare, '\'');
            EXPECT_EQ(join(out.parts, " - "), bare);
            EXPECT_FALSE(out.parts.empty());
        } else {
            EXPECT_TRUE(out.parts.empty());
        }
        // Splitting on ";" must be lossless: "a;;b" splits into "a", "" and "b" and joins back to
        // "a;;b".
        EXPECT_EQ(join(player::splitAll(block.value_or(""), ";"), ";"), block.value_or(""));

        if (out.namesSong) {
            // When the block names a song, the title must be non-empty and copied into both song
            // and nowPlaying. Labels update only if the UI is visible, a lookup always starts, and
            // the info flashes only when it is not already shown.
            EXPECT_FALSE(out.title.empty());
            EXPECT_EQ(out.updateLabels, context.uiIsVisible);
            EXPECT_TRUE(out.startLookup);
            EXPECT_EQ(out.song.title, out.title);
            EXPECT_EQ(out.nowPlaying.title, out.title);
            EXPECT_FALSE(out.albumArtImage);
            EXPECT_EQ(out.flashSongInfo, !context.showInfo);
        } else {
            // Otherwise nothing is triggered and the previous song's title is kept. The
            // now-playing line shows the no-song artist with the title label's text, and album art
            // is set.
            EXPECT_FALSE(out.updateLabels || out.startLookup || out.flashSongInfo || out.notificationBody);
            EXPECT_EQ(out.song.title, previous.title);
            EXPECT_EQ(out.nowPlaying.artist, player::kNoSongNowPlayingArtist);
            EXPECT_EQ(out.nowPlaying.title, context.titleLabelText);
            EXPECT_TRUE(out.albumArtImage);
        }
        if (out.notificationBody) {
            // A notification is raised only when info is shown, the UI is hidden and an artist is
            // known.
            EXPECT_TRUE(context.showInfo && !context.uiIsVisible && !out.artist.empty());
        }
    }
}

// ---- names and music-search replies ---------------------------------------------------------

const std::vector<std::string> kNamePieces = {"Song",
                                              "A",
                                              "b",
                                              " ",
                                              "  ",
                                              " ft",
                                              " Ft.",
                                              " (ft",
                                              " feat",
                                              " (FEAT.",
                                              "ft",
                                              "feat",
                                              "&",
                                              "'",
                                              "-",
                                              "(",
                                              ")",
                                              "!",
                                              "\xC2\xA1",
                                              "\xC2\xBF",
                                              "\xC2\xA9",
                                              "\xC2\xAE",
                                              "\xE2\x84\xA2",
                                              "\xC3\x89",
                                              "e\xCC\x81",
                                              "\xC3\x9F",
                                              "\xC4\xB0",
                                              "\xEF\xAC\x80",
                                              "\xF0\x9F\x8E\xB5",
                                              "\xCE\xA3",
                                              "\xFF",
                                              "\t"};

TEST(NameCleaningFuzz, CleaningIsStableAndCutsAtTheMarker) {
    // Each name is cleaned, then checked for these rules: cleaning a clean name changes nothing,
    // and a clean name holds no space, no '&' and no ASCII capital.
    std::mt19937 rng(20240620);
    for (int round = 0; round < 3000; ++round) {
        const std::string name = randomText(rng, kNamePieces, 12);
        SCOPED_TRACE(testing::PrintToString(name));
        const auto clean = player::cleanName(name);
        ASSERT_TRUE(clean);
        EXPECT_EQ(player::cleanName(*clean), *clean);
        EXPECT_EQ(clean->find(' '), std::string::npos);
        EXPECT_EQ(clean->find('&'), std::string::npos);
        // Only ASCII A to Z are checked. Bytes of other letters are left to the stability check
        // above.
        for (char c : *clean)
            EXPECT_FALSE(c >= 'A' && c <= 'Z');

        // Whatever stands before the first " ft" is what remains, however the name is written.
        const QString lowered = QString::fromStdString(name).toLower();
        // A marker is added only to names with no " ft" yet, so the appended one is the first.
        // Everything from it on must be dropped, leaving the clean form of the name alone.
        if (!lowered.contains(QLatin1String(" ft"))) {
            const std::string withMarker =
                name + (rng() % 2 ? " ft. " : " FT ") + randomText(rng, kNamePieces, 6);
            EXPECT_EQ(player::cleanerName(withMarker), clean) << testing::PrintToString(withMarker);
        }
    }
}

// A name that lower-cases longer ("\u0130" becomes "i" and a combining dot) before the marker.
TEST(NameCleaningFuzz, MarkerAfterALetterThatLowerCasesLonger) {
    // Each of the two letters lowers to two UTF-16 units where it had one. A cut placed by the
    // lowered text's offset would land two units late in the original, and the result would then
    // differ from the clean prefix.
    EXPECT_EQ(player::cleanerName(std::string("\xC4\xB0\xC4\xB0 ft Other")),
              player::cleanName(std::string("\xC4\xB0\xC4\xB0")));
}

TEST(SongChoiceFuzz, RandomRepliesPickAListedSongOrNone) {
    // Indexes 10 to 17 are the value tokens, and 12 to 17 are the ones used as whole non-object
    // entries.
    const std::vector<std::string> tokens = {"{",
                                             "}",
                                             "[",
                                             "]",
                                             ",",
                                             ":",
                                             "\"results\"",
                                             "\"trackName\"",
                                             "\"collectionViewUrl\"",
                                             "\"artworkUrl100\"",
                                             "\"Song\"",
                                             "\"song ft x\"",
                                             "\"http://127.0.0.1/a\"",
                                             "null",
                                             "1",
                                             "true",
                                             "\"\\u00e9\"",
                                             "\"\xC3\xA9\""};
    std::mt19937 rng(20240621);
    for (int round = 0; round < 1500; ++round) {
        std::string reply;
        // Even rounds build a reply shaped like a results list, and odd rounds are a soup of the
        // same tokens.
        if (round % 2 == 0) {
            reply = "{\"results\":[";
            const int n = int(rng() % 5);
            for (int i = 0; i < n; ++i) {
                reply += i ? "," : "";
                // One entry in six is a bare value instead of an object.
                if (rng() % 6 == 0) {
                    reply += tokens[12 + rng() % 6];
                    continue;
                }
                reply += "{";
                bool first = true;
                for (const char* key : {"trackName", "collectionViewUrl", "artworkUrl100"}) {
                    // Each key is left out one time in four, so entries may lack a track name or
                    // addresses, or be empty objects.
                    if (rng() % 4 == 0)
                        continue;
                    reply += std::string(first ? "" : ",") + "\"" + key + "\":" + tokens[10 + rng() % 8];
                    first = false;
                }
                reply += "}";
            }
            reply += "]}";
        } else {
            reply = randomText(rng, tokens, 20);
        }
        // A title is given three times in four, and an album half the time, so both may be
        // missing.
        const std::optional<std::string> title =
            rng() % 4 ? std::optional<std::string>(randomText(rng, kNamePieces, 3)) : std::nullopt;
        const std::optional<std::string> album =
            rng() % 2 ? std::optional<std::string>(randomText(rng, kNamePieces, 3)) : std::nullopt;
        SCOPED_TRACE(reply);
        const auto choice = player::chooseSong(reply, title, album);
        // With no match there must be no song address and no artwork.
        if (!choice.matched) {
            EXPECT_TRUE(choice.songURL.empty());
            EXPECT_FALSE(choice.artworkURL);
        } else {
            EXPECT_TRUE(title || album);
            // A match needs a title or an album. The song address is empty, taken from the reply
            // as written, or the decoded text of an escaped token, which does not occur literally
            // in the reply.
            EXPECT_TRUE(choice.songURL.empty() || reply.find(choice.songURL) != std::string::npos ||
                        choice.songURL == "\xC3\xA9");
        }
    }
}

} // namespace
