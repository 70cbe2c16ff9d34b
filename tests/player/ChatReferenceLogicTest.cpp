// The chat panel's fixed text: its size, its lines and the order of its sections.
#include "player/ChatReferenceLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

TEST(ChatReferenceText, HasItsSizeLinesAndSections) {
    const std::string& text = chatReferenceText();
    // The exact byte count pins the whole text, so any edit to a line, even one character, breaks
    // this check and the line indexes below.
    EXPECT_EQ(text.size(), 6390u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 239); // 240 lines, none after the last
    EXPECT_NE(text.back(), '\n');
    // Every character must be a line feed or printable ASCII from 32 to 126, which excludes tabs,
    // carriage returns and any multi-byte character.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || (c >= 32 && c < 127); }));

    std::vector<std::string> lines;
    // With no line feed after the last line, getline still returns that last line, so 239 line
    // feeds give exactly 240 entries.
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 240u);
    EXPECT_EQ(lines[0].rfind("You can now chat with other listeners.", 0), 0u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Police Codes:");
    EXPECT_EQ(lines[3].rfind("10-00 ", 0), 0u);
    EXPECT_EQ(lines[8], "10-4 Message received, understood");
    EXPECT_EQ(lines[102], "");
    EXPECT_EQ(lines[138], "11-99 Officer needs help!");
    EXPECT_EQ(lines[139], "Note: The alphabet letters used with the codes are pronounced using a common phonetic "
                          "alphabet scheme. For example, \"10-29FD\" is pronounced \"Ten-Twenty-Nine Frank-David\"");
    // Each section's header follows a blank line, in this order.
    const char* headers[] = {"Law Enforcement:", "Fire/EMS & Military:", "California Penal Codes:", "1-37 Codes:",
                             "Medical / Fire Status:", "Police Scanner Codes:"};
    size_t at = 139;
    for (const char* header : headers) {
        auto found = std::find(lines.begin() + static_cast<long>(at), lines.end(), header);
        ASSERT_NE(found, lines.end()) << header;
        EXPECT_EQ(*(found - 1), "") << header;
        at = static_cast<size_t>(found - lines.begin());
    }
    EXPECT_EQ(lines[144], "Fire/EMS & Military:");
    EXPECT_EQ(lines[148], "187 Homicide");
    EXPECT_EQ(lines.back(), "23152 Drunk driver");
}
