#pragma once
// Whether the desktop has a network to reach, as reachability flags of "any address".
//
// The answer comes from the desktop's network state (QNetworkInformation: NetworkManager and the
// like). Where no such service answers, any interface that is up and running counts as a way out,
// loopback included, since the program's own local services are reached through it.
// Main thread only.
#include <optional>

namespace platform::ui {

namespace ReachabilityFlags {
inline constexpr unsigned TransientConnection = 1u << 0;
inline constexpr unsigned Reachable = 1u << 1;
inline constexpr unsigned ConnectionRequired = 1u << 2;
} // namespace ReachabilityFlags

// The flags for the all-zero address; nothing when they cannot be read.
std::optional<unsigned> reachabilityFlagsForAnyAddress();

// Replaces the answer (tests); reset() goes back to the desktop's.
void setReachabilityOverride(std::optional<std::optional<unsigned>> flags);

} // namespace platform::ui
