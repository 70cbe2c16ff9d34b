#pragma once
// Receives what an XMLParser reads; both callbacks run inside XMLParser::parse(), on its thread.
#include "platform/foundation/XMLAttributes.h"

#include <string>

namespace platform {

class XMLParser;

class XMLParserDelegate {
public:
    virtual ~XMLParserDelegate() = default;
    // An element start tag, in document order at any depth. The name is as written, prefix
    // included ("x:feed"), since namespaces are not processed.
    virtual void didStartElement(XMLParser& parser, const std::string& name,
                                 const XMLAttributes& attributes) = 0;
    // The document is not well-formed XML; parsing stops here. Reported at most once per parse.
    virtual void parseErrorOccurred(XMLParser& parser, const std::string& error) {
        (void)parser, (void)error;
    }
};

} // namespace platform
