#pragma once
// Temporary: until the main menu exists, the placeholder root screen offers the demo streams.
// Its entries post kOpenDemoFeedNotification (userInfo "url": the stream address, "title": its
// name); installDemoPlayerEntry() makes each such post open a player on that stream.
// Main thread only.
inline constexpr const char* kOpenDemoFeedNotification = "corvaneOpenDemoFeed";

void installDemoPlayerEntry();
