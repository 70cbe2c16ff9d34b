/*
 * Tests for the player's song lookup: building a music search address, choosing its host,
 * normalising titles, picking a song from a search reply, artwork addresses and store links. Each
 * function is called directly with fixed inputs, so no server is involved. Table-driven tests
 * stream the failing row's input or name with each assertion.
 */
#include <gtest/gtest.h>

#include "player/SongLookupLogic.h"

using player::chooseSong;
using player::cleanerName;
using player::cleanName;

namespace {

// Letters, digits and "-._~" pass unchanged, a space becomes %20 rather than "+", and every other
// ASCII character becomes uppercase %XX. For example, "AC/DC" becomes "AC%2FDC". An artist with
// any non-ASCII character yields an empty term.
TEST(SongLookupTest, SearchAddressEscapesEveryCharacterAQueryGivesAMeaning) {
    const std::string prefix =
        "http://127.0.0.1:8931/search?attribute=artistTerm&limit=200&entity=song&media=music&term=";
    const struct {
        const char* artist;
        const char* term;
    } cases[] = {
        {"Daft Punk", "Daft%20Punk"},
        {"AC/DC & Friends+=?", "AC%2FDC%20%26%20Friends%2B%3D%3F"},
        {"Simon & Garfunkel + Friends", "Simon%20%26%20Garfunkel%20%2B%20Friends"},
        {"a;b,c:d@e!f$g'h(i)j*k[l]m", "a%3Bb%2Cc%3Ad%40e%21f%24g%27h%28i%29j%2Ak%5Bl%5Dm"},
        {"Sigur-R.o_s~", "Sigur-R.o_s~"},
        {"100% \"Pure\" <Hits>", "100%25%20%22Pure%22%20%3CHits%3E"},
        {"#1 Hits", "%231%20Hits"},
        {"Beyonc\u00e9", ""}, // not ASCII: the term carries nothing
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(player::musicSearchAddress("127.0.0.1:8931", c.artist), prefix + c.term) << c.artist;
}

// The variable overwrites any existing value. It is unset before the second check, so the default
// host is asserted and nothing leaks into later tests, even when the first EXPECT fails.
TEST(SongLookupTest, SearchHostComesFromTheEnvironmentUnlessSet) {
    ASSERT_EQ(setenv("CORVANE_MUSIC_SEARCH_HOST", "127.0.0.1:5555", 1), 0);
    EXPECT_EQ(player::musicSearchHost(), "127.0.0.1:5555");
    unsetenv("CORVANE_MUSIC_SEARCH_HOST");
    EXPECT_EQ(player::musicSearchHost(), "127.0.0.1:8931");
}

// Rows show that names are lowercased, "&" becomes "and", and spaces and ASCII punctuation are
// dropped. Non-ASCII symbols such as ¡ ¿ © ® ™ are dropped too, but accented letters are kept and
// lowercased (É to é). A name of only punctuation cleans to the empty string, while a missing name
// stays missing.
TEST(NameCleaningTest, CleanName) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Rock & Roll", "rockandroll"},
        {"Don't Stop", "dontstop"},
        {"AC/DC", "acdc"},
        {"!!!", ""},
        {"Beyonc\u00c9", "beyonc\u00e9"},
        {"\u00a1Hola! \u00bfQu\u00e9? \u00a9\u00ae\u2122", "holaqu\u00e9"},
        {"a\"#$%()*+,\\-./:;<=>?@[]^_`{|}~b", "ab"},
        {"Tab\tStays", "tab\tstays"}, // only blanks are removed
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanName(std::string(c.in)), c.out) << c.in;
    EXPECT_FALSE(cleanName(std::nullopt));
}

// Expected values also pass through cleanName, so only the cut point is compared. For example,
// "Love (feat. X) ftw" is cut at " ftw", leaving "Love (feat. X)"; cleaning that gives "lovefeatx"
// on both sides. "Featherweight" has no leading blank, so it is never cut.
TEST(NameCleaningTest, CleanerNameCutsAtTheFirstListedMarker) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Song (feat. Someone)", "song"},
        {"Song ft. Someone", "song"},
        {"Song FEAT Someone", "song"},
        {"Song (Ft Someone)", "song"},
        // " ft" is looked for first, wherever it stands, and matches a word starting with "ft".
        {"Love (feat. X) ftw", "love(feat.x)"},
        {"Song ftl", "song"},
        {"Featherweight", "featherweight"},
        {"No Markers Here", "nomarkershere"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanerName(std::string(c.in)), cleanName(std::string(c.out))) << c.in;
    EXPECT_FALSE(cleanerName(std::nullopt));
}

// Containment holds with accents on either side. An empty needle is never contained.
TEST(NameCleaningTest, ContainmentIgnoresDiacritics) {
    EXPECT_TRUE(player::containsIgnoringDiacritics("beyonc\u00e9", "beyonce"));
    EXPECT_TRUE(player::containsIgnoringDiacritics("beyonce", "beyonc\u00e9"));
    EXPECT_TRUE(player::containsIgnoringDiacritics("songremastered", "song"));
    EXPECT_FALSE(player::containsIgnoringDiacritics("song", "songs"));
    EXPECT_FALSE(player::containsIgnoringDiacritics("anything", ""));
}

// Entries two and four both fit "Rock & Roll", so the first-match rule is visible. Entry three has
// no artworkUrl100.
const char* const kReply = R"json({"resultCount":4,"results":[
  {"trackName":"Other Tune","collectionViewUrl":"http://s/other?i=1","artworkUrl100":"http://a/other/100x100-75.jpg"},
  {"trackName":"Rock and Roll (Remastered)","collectionViewUrl":"http://s/rock?i=2","artworkUrl100":"http://a/rock/100x100-75.jpg"},
  {"trackName":"Beyonc\u00e9","collectionViewUrl":"http://s/bey?i=3"},
  {"trackName":"Rock and Roll","collectionViewUrl":"http://s/rock2?i=4"}]})json";

// For example, "Rock & Roll" cleans to "rockandroll", which "rockandrollremastered" contains, so
// entry two wins before entry four is reached. A title that cleans to empty never matches. An
// album equal to a track name matches when the title does not. Invalid JSON, a missing or
// non-array "results" and invalid UTF-8 all give matched false with an empty URL.
TEST(SongChoiceTest, ChoosesTheFirstMatchingSong) {
    const struct {
        const char* name;
        std::string reply;
        std::optional<std::string> title, album;
        bool matched;
        std::string songURL;
        std::optional<std::string> artwork;
    } cases[] = {
        {"ampersand_and_first_match", kReply, "Rock & Roll", "", true, "http://s/rock?i=2",
         "http://a/rock/100x100-75.jpg"},
        {"featuring_cut", kReply, "Rock & Roll (feat. Someone)", "", true, "http://s/rock?i=2",
         "http://a/rock/100x100-75.jpg"},
        {"diacritics_no_artwork", kReply, "Beyonce", "", true, "http://s/bey?i=3", std::nullopt},
        {"album_matches_track_name", kReply, "Nothing Alike", "Other Tune", true, "http://s/other?i=1",
         "http://a/other/100x100-75.jpg"},
        {"empty_clean_title_never_matches", kReply, "!!!", "", false, "", std::nullopt},
        {"no_title_no_album", kReply, std::nullopt, std::nullopt, false, "", std::nullopt},
        {"nameless_track_matches_at_once",
         R"json({"results":[{"collectionViewUrl":"http://s/x?i=9"},{"trackName":"Song"}]})json", "Song", "",
         true, "http://s/x?i=9", std::nullopt},
        {"non_text_name_counts_as_missing",
         R"json({"results":[{"trackName":5,"collectionViewUrl":"http://s/n?i=5"}]})json", "Song", "", true,
         "http://s/n?i=5", std::nullopt},
        {"skips_entries_that_are_not_objects",
         R"json({"results":[7,"x",{"trackName":"Song","collectionViewUrl":"u"}]})json", "Song", "", true, "u",
         std::nullopt},
        {"not_json", "<html>busy</html>", "Song", "", false, "", std::nullopt},
        {"no_results", R"json({"resultCount":0})json", "Song", "", false, "", std::nullopt},
        {"results_not_array", R"json({"results":{"trackName":"Song"}})json", "Song", "", false, "",
         std::nullopt},
        {"not_utf8", std::string("{\"results\":[{\"trackName\":\"So\xffng\"}]}"), "Song", "", false, "",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto choice = chooseSong(c.reply, c.title, c.album);
        EXPECT_EQ(choice.matched, c.matched) << c.name;
        EXPECT_EQ(choice.songURL, c.songURL) << c.name;
        EXPECT_EQ(choice.artworkURL, c.artwork) << c.name;
    }
}

// The 100x100 size is rewritten to 400x400 and tried first; the original address follows as the
// fallback.
TEST(SongLookupTest, ArtworkAddressesTryLargeFirst) {
    const auto addresses = player::artworkAddresses("http://a/b/100x100-75.jpg");
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0], "http://a/b/400x400-75.jpg");
    EXPECT_EQ(addresses[1], "http://a/b/100x100-75.jpg");
}

// Without an artist name, nullopt or empty, no link is made even when a song URL exists. With a
// song URL, a fixed "at" parameter is appended. Without one, the link is built from the host and
// the cleaned artist name, "AC/DC" giving "acdc".
TEST(SongLookupTest, StoreLinks) {
    EXPECT_FALSE(player::storeLink("http://s/x?i=1", std::nullopt, "h"));
    EXPECT_FALSE(player::storeLink("http://s/x?i=1", std::string(), "h"));
    EXPECT_EQ(player::storeLink("http://s/x?i=1", std::string("AC/DC"), "h"), "http://s/x?i=1&at=Kp3vXe");
    const std::string artistLink = "itms://h/WebObjects/MZContentLink.woa/wa/link?path=acdc&at=Kp3vXe";
    EXPECT_EQ(player::storeLink(std::string(), std::string("AC/DC"), "h"), artistLink);
    EXPECT_EQ(player::storeLink(std::nullopt, std::string("AC/DC"), "h"), artistLink);
}

} // namespace
