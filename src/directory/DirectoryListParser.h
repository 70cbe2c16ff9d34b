#pragma once
// Reads one scanner-directory list answer into the owner's lists.
//
// Every element start whose name is exactly "country", "state", "county" or "feed" (case counts,
// a prefixed name does not match), at any depth, makes a new record from its attributes (a missing
// attribute leaves its field unset; the record's child lists start empty) and appends it to the
// target list for that name, when the owner gave one; other elements, text and ends are ignored.
// So a list holds its records in answer order, duplicates included. Records appended before a
// parse error stay.
//
// The owner empties its lists first (see DirectoryLoads.h); this class only appends.
// Threads: main thread (the records are main-thread objects). The targets are not owned and must
// outlive the parse.
#include "directory/DirectoryAlert.h"
#include "platform/foundation/URLLoader.h"
#include "platform/foundation/XMLParserDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Country;
class State;
class County;
class Feed;

class DirectoryListParser : public platform::XMLParserDelegate {
public:
    struct Targets {
        std::vector<std::shared_ptr<Country>>* countries = nullptr; // takes "country"
        std::vector<std::shared_ptr<State>>* states = nullptr;      // takes "state"
        std::vector<std::shared_ptr<County>>* counties = nullptr;   // takes "county"
        std::vector<std::shared_ptr<Feed>>* feeds = nullptr;        // takes "feed"
    };

    DirectoryListParser(Targets targets, DirectoryAlert alertOnError);

    // Loads the address synchronously with `load` (DirectoryService::requestTimeout()) and parses the
    // body, whatever the answer's status. Answers the alert to show: the given wording, once, when
    // the body is not well-formed; DirectoryAlert::notLoaded with the loader's reason when no answer
    // arrived at all (the lists then stay as they are); nothing when it parsed.
    static std::optional<DirectoryAlert> loadAndParse(const std::string& address, Targets targets,
                                                      const DirectoryAlert& alertOnError,
                                                      const platform::URLLoader::SynchronousLoad& load);
    // Parses a body already at hand; answers as loadAndParse.
    static std::optional<DirectoryAlert> parseDocument(std::string document, Targets targets,
                                                       const DirectoryAlert& alertOnError);

    void didStartElement(platform::XMLParser& parser, const std::string& name,
                         const platform::XMLAttributes& attributes) override;
    void parseErrorOccurred(platform::XMLParser& parser, const std::string& error) override;

    const std::optional<DirectoryAlert>& alert() const { return alert_; }

private:
    Targets targets_;
    DirectoryAlert alertOnError_;
    std::optional<DirectoryAlert> alert_;
};
