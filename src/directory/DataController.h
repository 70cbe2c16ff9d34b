#pragma once
// Loads and holds the directory's country list, in the order of the answer.
//
// The list is loaded once, synchronously, when the controller is made; the world screen makes a
// new controller each time its view loads. When the answer cannot be read, alert() holds the alert
// the screen shows (the countries that were read before the error stay in the list).
//
// Threads: main thread only.
#include "directory/DirectoryAlert.h"
#include "platform/foundation/URLLoader.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Country;

class DataController {
public:
    using CountryList = std::vector<std::shared_ptr<Country>>;

    // Loads the countries request with `load` (the real loader unless a test passes another).
    explicit DataController(
        platform::URLLoader::SynchronousLoad load = &platform::URLLoader::sendSynchronousRequest);

    // Sends the countries request.
    void createDemoData();
    // Empties the list and fills it from the answer at the address.
    void parseXMLFileAtURL(const std::string& address);

    const CountryList& list() const { return list_; }
    void setList(const CountryList& list) { list_ = list; } // stores a copy of the list
    size_t countOfList() const { return list_.size(); }
    // index must be below countOfList().
    std::shared_ptr<Country> objectInListAtIndex(size_t index) const { return list_.at(index); }

    // The alert of the latest load, when its answer could not be read.
    const std::optional<DirectoryAlert>& alert() const { return alert_; }

private:
    platform::URLLoader::SynchronousLoad load_;
    CountryList list_;
    std::optional<DirectoryAlert> alert_;
};
