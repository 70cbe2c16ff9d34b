/*
 * Checks the pure now-playing logic: nowPlayingForMetadata takes a raw stream metadata block, the
 * previous song and a MetadataContext, and returns a MetadataOutcome holding the split artist,
 * album and title along with every decision the screen acts on. Two parameterised suites cover the
 * splitting and the song decision with the feed title hidden, and the choice between notification,
 * flash and label update by visibility and showInfo. Plain tests check label texts, the
 * now-playing record and the defaults used when no song is named, and elapsedTimeText formats
 * playback time. No state is shared; each test builds its own context and previous song.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "player/NowPlayingLogic.h"

using player::MetadataContext;
using player::MetadataOutcome;
using player::nowPlayingForMetadata;
using player::NowPlayingSong;

namespace {

struct SplitCase {
    const char* name;
    std::optional<std::string> block;
    std::optional<std::string> previousTitle;
    std::string artist, album, title;
    bool song;
    bool reveal; // with the title labels still transparent
};

class MetadataSplitTest : public ::testing::TestWithParam<SplitCase> {};

// The feed title is marked hidden so that reveal shows whether the block would bring the title
// labels in; the previous song holds only a title, used by the repeat cases.
TEST_P(MetadataSplitTest, SplitsAndDecides) {
    const SplitCase& c = GetParam();
    NowPlayingSong previous;
    previous.title = c.previousTitle;
    MetadataContext context;
    context.feedTitleHidden = true;
    const MetadataOutcome out = nowPlayingForMetadata(c.block, previous, context);
    EXPECT_EQ(out.artist, c.artist);
    EXPECT_EQ(out.album, c.album);
    EXPECT_EQ(out.title, c.title);
    EXPECT_EQ(out.namesSong, c.song);
    EXPECT_EQ(out.reveal, c.reveal);
    // Every split case expects a lookup exactly when the block names a song.
    EXPECT_EQ(out.startLookup, c.song);
}

// Worked splits from these cases: A - B - C - D gives A, B and C with D dropped; an apostrophe is
// removed, a semicolon ends the title, an equals sign inside empties it, and the key must start
// the block.
const SplitCase kSplitCases[] = {
    {"two_parts", "StreamTitle='Artist - Song';StreamUrl='';", {}, "Artist", "", "Song", true, true},
    {"four_parts", "StreamTitle='A - B - C - D';", {}, "A", "B", "C", true, true},
    {"apostrophes_removed", "StreamTitle='Don't Stop';", {}, "", "", "Dont Stop", true, true},
    {"equals_sign_loses_title", "StreamTitle='A=B';", {}, "", "", "", false, false},
    {"semicolon_cuts_title", "StreamTitle='Rock; Roll';", {}, "", "", "Rock", true, true},
    {"no_stream_title", "StreamUrl='http://x';", {}, "", "", "", false, false},
    {"missing_block", std::nullopt, {}, "", "", "", false, false},
    {"empty_title", "StreamTitle='';", {}, "", "", "", false, false},
    {"blank_title", "StreamTitle=' ';", {}, "", "", "", false, false},
    {"later_key_wins", "StreamTitle='Old';StreamTitle='New';", {}, "", "", "New", true, true},
    {"one_part_repeat", "StreamTitle='Same Song';", "Same Song", "", "", "", false, false},
    // A repeated two-part title is a new song every time.
    {"two_part_repeat", "StreamTitle='Band - Same Song';", "Same Song", "Band", "", "Same Song", true, true},
    {"ad_marker", "StreamTitle='AMTAG_60';", {}, "", "", "AMTAG_60", false, true},
    {"station_announcement", "StreamTitle='idobi Vazor - Live';", {}, "idobi Vazor", "", "Live", false, true},
    {"trailing_separator", "StreamTitle='A - B - ';", {}, "A", "B", "", false, true},
    {"key_is_exact", " StreamTitle='Song';", {}, "", "", "", false, false},
};

INSTANTIATE_TEST_SUITE_P(Blocks, MetadataSplitTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MetadataOutcomeTest, SongInFrontSetsLabelsAndFlashes) {
    MetadataContext context;
    context.uiIsVisible = true;
    const auto out = nowPlayingForMetadata("StreamTitle='A - B - C';", {}, context);
    ASSERT_TRUE(out.updateLabels);
    // With three parts the artist label joins artist and album with a dash, and the title label
    // holds only the third part.
    EXPECT_EQ(out.artistLabelText, "A - B");
    EXPECT_EQ(out.titleLabelText, "C");
    EXPECT_TRUE(out.artistShown);
    EXPECT_TRUE(out.flashSongInfo);
    EXPECT_FALSE(out.notificationBody);
    EXPECT_FALSE(out.albumArtImage);
    EXPECT_EQ(out.nowPlaying.title, "C");
    EXPECT_EQ(out.nowPlaying.artist, "A");
    EXPECT_EQ(out.nowPlaying.artworkImage, "VazorAlbumArt.png");
    EXPECT_EQ(out.song.artist, "A");
    EXPECT_EQ(out.song.album, "B");
    EXPECT_EQ(out.song.title, "C");
    EXPECT_FALSE(out.reveal); // the feed title is already shown
}

TEST(MetadataOutcomeTest, OnePartTitleHidesArtistAndKeepsEmptyAlbum) {
    const auto out = nowPlayingForMetadata("StreamTitle='News at Ten';", {}, MetadataContext{});
    EXPECT_TRUE(out.updateLabels);
    EXPECT_FALSE(out.artistShown);
    EXPECT_EQ(out.artistLabelText, "");
    EXPECT_EQ(out.song.artist, "");
    EXPECT_EQ(out.song.album, ""); // set, not missing, once a song is known
}

// A block that names no song leaves the labels and the kept song alone, takes the now-playing
// title from the title label, and falls back to the default artist and pictures, with neither
// flash nor lookup.
TEST(MetadataOutcomeTest, NoSongKeepsSongAndShowsDefaults) {
    NowPlayingSong previous{"Artist", "Song", ""};
    MetadataContext context;
    context.titleLabelText = "Song";
    context.showInfo = false;
    const auto out = nowPlayingForMetadata("StreamTitle='AMTAG_60';", previous, context);
    EXPECT_FALSE(out.updateLabels);
    EXPECT_EQ(out.nowPlaying.title, "Song");
    EXPECT_EQ(out.nowPlaying.artist, "Corvane");
    EXPECT_EQ(out.nowPlaying.artworkImage, "VazorAlbumArt.png");
    EXPECT_EQ(out.albumArtImage, "nowplaying.png");
    EXPECT_FALSE(out.flashSongInfo);
    EXPECT_FALSE(out.startLookup);
    EXPECT_EQ(out.song.artist, "Artist");
    EXPECT_EQ(out.song.title, "Song");
}

struct TellCase {
    const char* name;
    const char* block;
    bool visible, showInfo;
    std::optional<std::string> notification;
    bool flash;
    bool labels;
};

class TellUserTest : public ::testing::TestWithParam<TellCase> {};

TEST_P(TellUserTest, NotifiesOrFlashes) {
    const TellCase& c = GetParam();
    MetadataContext context;
    context.uiIsVisible = c.visible;
    context.showInfo = c.showInfo;
    const auto out = nowPlayingForMetadata(c.block, {}, context);
    EXPECT_EQ(out.notificationBody, c.notification);
    EXPECT_EQ(out.flashSongInfo, c.flash);
    EXPECT_EQ(out.updateLabels, c.labels);
}

// In the background with showInfo, a two-part title becomes a notification and a one-part title
// gives nothing; in front, showInfo gives neither; with showInfo off the panel flashes in front
// and behind; labels change only in front.
const TellCase kTellCases[] = {
    {"background_show_info", "StreamTitle='Band - Tune';", false, true, "Band - Tune", false, false},
    {"background_show_info_no_artist", "StreamTitle='Tune';", false, true, std::nullopt, false, false},
    {"front_show_info", "StreamTitle='Band - Tune';", true, true, std::nullopt, false, true},
    {"background_hidden_panel", "StreamTitle='Band - Tune';", false, false, std::nullopt, true, false},
    {"front_hidden_panel", "StreamTitle='Band - Tune';", true, false, std::nullopt, true, true},
};

INSTANTIATE_TEST_SUITE_P(Contexts, TellUserTest, ::testing::ValuesIn(kTellCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Seconds are cut, not rounded (59.9 gives 0:59), minutes never roll into hours (7322.5 is 122
// minutes and 2 seconds, so 122:02), and negative or NaN progress gives 0:00.
TEST(ElapsedTimeTest, FormatsMinutesAndSeconds) {
    const struct {
        double progress;
        const char* text;
    } cases[] = {{0.0, "0:00"},  {9.0, "0:09"},         {10.0, "0:10"},    {59.9, "0:59"},
                 {60.0, "1:00"}, {605.0, "10:05"},      {3600.0, "60:00"}, {7322.5, "122:02"},
                 {-3.0, "0:00"}, {std::nan(""), "0:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(player::elapsedTimeText(true, c.progress), c.text) << c.progress;
    EXPECT_EQ(player::elapsedTimeText(false, 605.0), "0:00"); // no audio yet
}

} // namespace
