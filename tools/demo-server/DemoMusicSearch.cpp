#include "DemoMusicSearch.h"

#include "support/fixture/MusicSearch.h"

namespace demo {

void addMusicSearchRoutes(fixture::FixtureServer& server) {
    // The songs of the demo streams' titles, each among a few others of its artist. "Café Orbital"
    // cannot be searched for (its name is not ASCII), as happens with real stations too.
    server.route("/search", fixture::musicSearch({
                                {"The Lamplighters", "Morning Ferry", "lamplighters-ferry"},
                                {"The Lamplighters", "Night Shift on Fifth", "lamplighters-night-shift"},
                                {"Mara Quill", "Dont Wake the Harbour (Live)", "mara-quill-harbour"},
                                {"Mara Quill", "Lanterns", "mara-quill-lanterns"},
                                {"Café Orbital", "Señales del Norte", "cafe-orbital-senales"},
                                {"Dispatch Nine", "Copper Skies", "dispatch-nine-copper"},
                                {"Juniper Vale", "Open Road", "juniper-vale-road"},
                                {"Juniper Vale", "All Units Home", "juniper-vale-units"},
                            }));
    server.routePrefix("/artwork/", fixture::artworkImages());
}

} // namespace demo
