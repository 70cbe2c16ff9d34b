// A directory list answer (countries, states, counties, feeds) read into the lists the screens
// show; the alert comes exactly when the answer was not well-formed.
#include "FuzzCheck.h"

#include "core/Feed.h"
#include "directory/Country.h"
#include "directory/County.h"
#include "directory/DirectoryListParser.h"
#include "directory/State.h"
#include "platform/foundation/XMLParser.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string document(reinterpret_cast<const char*>(data), size);
    std::vector<std::shared_ptr<Country>> countries;
    std::vector<std::shared_ptr<State>> states;
    std::vector<std::shared_ptr<County>> counties;
    std::vector<std::shared_ptr<Feed>> feeds;
    const DirectoryAlert alertOnError{"Error", "Could not read the list", "OK"};
    const auto alert = DirectoryListParser::parseDocument(document, {&countries, &states, &counties, &feeds},
                                                          alertOnError);
    platform::XMLParser reference(document);
    FUZZ_CHECK(alert.has_value() == !reference.parse());
    for (const auto& feed : feeds)
        FUZZ_CHECK(feed != nullptr);
    return 0;
}
