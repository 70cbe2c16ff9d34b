/*
 * Every load follows one path. It empties the record's child lists and points a
 * DirectoryListParser::Targets at the lists that may receive elements. It then builds the request
 * address from the record's cid through DirectoryService and hands both to
 * DirectoryListParser::loadAndParse with the caller's load function. The alert it returns comes
 * straight from the parser. Emptying first means a load that fails leaves empty lists, never the
 * previous answer's.
 */
#include "directory/DirectoryLoads.h"

#include "directory/Country.h"
#include "directory/County.h"
#include "directory/DirectoryListParser.h"
#include "directory/DirectoryService.h"
#include "directory/State.h"

namespace DirectoryLoads {

std::optional<DirectoryAlert> loadStates(Country& country, const platform::URLLoader::SynchronousLoad& load) {
    country.statelist().clear();
    DirectoryListParser::Targets targets;
    targets.states = &country.statelist();
    return DirectoryListParser::loadAndParse(DirectoryService::statesAddress(country.cid()), targets,
                                             DirectoryAlert::shortWording(), load);
}

std::optional<DirectoryAlert> loadStateChildren(State& state, StateMode mode,
                                                const platform::URLLoader::SynchronousLoad& load) {
    state.countylist().clear();
    // The feedlist is optional, so it must hold a list before its address goes into the targets;
    // emplace also replaces any earlier list with an empty one.
    state.feedlist().emplace();
    DirectoryListParser::Targets targets;
    targets.counties = &state.countylist();
    targets.feeds = &*state.feedlist();
    // Both modes share one target set, so whichever answer arrives, its counties and feeds land in
    // the matching lists.
    const std::string address = mode == StateMode::Counties
                                    ? DirectoryService::countiesAddress(state.cid())
                                    : DirectoryService::stateTopFeedsAddress(state.cid());
    return DirectoryListParser::loadAndParse(address, targets, DirectoryAlert::shortWording(), load);
}

std::optional<DirectoryAlert> loadCountyFeeds(County& county,
                                              const platform::URLLoader::SynchronousLoad& load) {
    county.feedlist().clear();
    DirectoryListParser::Targets targets;
    targets.feeds = &county.feedlist();
    return DirectoryListParser::loadAndParse(DirectoryService::countyFeedsAddress(county.cid()), targets,
                                             DirectoryAlert::shortWording(), load);
}

std::optional<DirectoryAlert> loadTop100(std::vector<std::shared_ptr<Feed>>& feedlist,
                                         const platform::URLLoader::SynchronousLoad& load) {
    feedlist.clear();
    DirectoryListParser::Targets targets;
    targets.feeds = &feedlist;
    // Only the top-100 load reports a failure in the long wording.
    return DirectoryListParser::loadAndParse(DirectoryService::top100Address(), targets,
                                             DirectoryAlert::longWording(), load);
}

} // namespace DirectoryLoads
