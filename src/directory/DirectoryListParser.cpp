/*
 * Turns one directory answer into records. loadAndParse fetches the body with the given loader,
 * and parseDocument runs an instance of this class as the XML parser's delegate, so each matching
 * element start appends a record to its target list. The alert is the only result reported; the
 * parser's own return value is not consulted.
 */
#include "directory/DirectoryListParser.h"

#include "core/Feed.h"
#include "directory/Country.h"
#include "directory/County.h"
#include "directory/DirectoryService.h"
#include "directory/State.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/XMLParser.h"

DirectoryListParser::DirectoryListParser(Targets targets, DirectoryAlert alertOnError)
    : targets_(targets), alertOnError_(std::move(alertOnError)) {}

std::optional<DirectoryAlert>
DirectoryListParser::loadAndParse(const std::string& address, Targets targets,
                                  const DirectoryAlert& alertOnError,
                                  const platform::URLLoader::SynchronousLoad& load) {
    std::string error;
    std::optional<std::string> body =
        load(platform::URLRequest(address, DirectoryService::requestTimeout()), nullptr, &error);
    // No body means no parse at all, so the target lists keep whatever the caller left in them;
    // the loader's reason goes both to the log and into the alert.
    if (!body) {
        platform::log("Directory list not loaded: %s", error.c_str());
        return DirectoryAlert::notLoaded(error);
    }
    return parseDocument(std::move(*body), targets, alertOnError);
}

std::optional<DirectoryAlert> DirectoryListParser::parseDocument(std::string document, Targets targets,
                                                                 const DirectoryAlert& alertOnError) {
    DirectoryListParser handler(targets, alertOnError);
    platform::XMLParser parser(std::move(document));
    parser.setDelegate(&handler);
    parser.parse();
    // Only parseErrorOccurred sets the alert, so an empty optional means the parser reported no
    // error.
    return handler.alert();
}

void DirectoryListParser::didStartElement(platform::XMLParser&, const std::string& name,
                                          const platform::XMLAttributes& attributes) {
    // An element whose target is null is skipped; each name reaches at most one branch.
    if (name == "country" && targets_.countries) {
        auto country = std::make_shared<Country>();
        country->setCname(attributes.value("name"));
        country->setCid(attributes.value("id"));
        country->setCcode(attributes.value("code"));
        targets_.countries->push_back(std::move(country));
    } else if (name == "state" && targets_.states) {
        auto state = std::make_shared<State>();
        state->setCname(attributes.value("name"));
        state->setCid(attributes.value("id"));
        state->setCcode(attributes.value("code"));
        targets_.states->push_back(std::move(state));
    } else if (name == "county" && targets_.counties) {
        auto county = std::make_shared<County>();
        county->setCname(attributes.value("name"));
        county->setCid(attributes.value("id"));
        county->setCtype(attributes.value("type"));
        targets_.counties->push_back(std::move(county));
    } else if (name == "feed" && targets_.feeds) {
        auto feed = std::make_shared<Feed>();
        feed->setCdescr(attributes.value("descr"));
        feed->setCid(attributes.value("id"));
        feed->setCstatus(attributes.value("status"));
        targets_.feeds->push_back(std::move(feed));
    }
}

void DirectoryListParser::parseErrorOccurred(platform::XMLParser&, const std::string& error) {
    platform::log("Directory list parse error: %s", error.c_str());
    // Only the first error sets the alert, so a document with several errors still yields one
    // alert in the owner's wording.
    if (!alert_)
        alert_ = alertOnError_;
}
