#pragma once
// Keeps a view shown exactly while another one is: for controls that belong to a view whose
// visibility someone else decides (a list's own bar over the list). Main thread only.
namespace platform::ui {

class View;

// From now on `follower` is hidden whenever `leader` is set hidden and shown whenever it is set
// shown; it takes the leader's state at once. Ends when either view goes.
void followVisibility(View& leader, View& follower);
// From now on `follower` is hidden whenever `leader` is set hidden (showing is left to its owner).
void hideWith(View& leader, View& follower);

} // namespace platform::ui
