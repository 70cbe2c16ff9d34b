#pragma once
// The five list loads of the directory screens: each empties the record's child lists (in place, so
// whoever holds the record sees the new load), sends its request synchronously and fills the lists
// from the answer. Each answers the alert the screen shows, if any (see DirectoryListParser.h).
//
// Threads: main thread. `load` is normally &platform::URLLoader::sendSynchronousRequest.
#include "directory/DirectoryAlert.h"
#include "platform/foundation/URLLoader.h"

#include <memory>
#include <optional>
#include <vector>

class Country;
class State;
class County;
class Feed;

namespace DirectoryLoads {

// The states of a country into its statelist ("state" elements).
std::optional<DirectoryAlert> loadStates(Country& country, const platform::URLLoader::SynchronousLoad& load);

// What the state screen lists.
enum class StateMode {
    Counties, // the counties request
    TopFeeds, // the top-500 feeds request
};
// Empties the state's countylist and sets its feedlist to an empty list, then sends the request of
// the mode; "county" elements go to the countylist and "feed" elements to the feedlist, whichever
// answer carries them.
std::optional<DirectoryAlert> loadStateChildren(State& state, StateMode mode,
                                                const platform::URLLoader::SynchronousLoad& load);

// The feeds of a county into its feedlist.
std::optional<DirectoryAlert> loadCountyFeeds(County& county,
                                              const platform::URLLoader::SynchronousLoad& load);

// The directory's top-100 feeds into the given list.
std::optional<DirectoryAlert> loadTop100(std::vector<std::shared_ptr<Feed>>& feedlist,
                                         const platform::URLLoader::SynchronousLoad& load);

} // namespace DirectoryLoads
