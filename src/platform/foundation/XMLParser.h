#pragma once
// An event-driven XML reader: reports each element start with its attributes, in document order,
// to a delegate, and nothing else (no text, no element ends). Namespaces are not processed (names
// are reported as written) and external entities are never loaded. At the first well-formedness
// error it reports the error once and stops; the element starts before it have been reported.
//
// Threads: any one thread at a time; callbacks run inside parse() on the calling thread.
// Ownership: the delegate is not owned and must outlive parse().
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class XMLParserDelegate;

class XMLParser {
public:
    explicit XMLParser(std::string document);

    // Loads the document synchronously with URLLoader (default time-out) and makes a parser of the
    // answer's body, whatever its status. Answers null when no answer arrived at all.
    static std::unique_ptr<XMLParser> initWithContentsOfURL(const std::string& url);

    void setDelegate(XMLParserDelegate* delegate) { delegate_ = delegate; }

    // Bounds for documents whose shape is known: an element nested deeper than maximumDepth (the
    // document element is at depth 1), or more than maximumElements elements in all, ends the
    // parse with an error, as a document that is not well-formed does, before it is reported.
    // Reading a hostile document of a million nested elements takes seconds; one a screen lists
    // never comes near either bound. 0 (the default) sets no bound.
    void setMaximumDepth(size_t depth) { maximumDepth_ = depth; }
    void setMaximumElements(size_t count) { maximumElements_ = count; }
    XMLParserDelegate* delegate() const { return delegate_; }

    // Reads the whole document, reporting to the delegate. Answers true when the document was
    // well-formed to its end. A parser parses once; later calls answer the first result.
    bool parse();

    // The error text of a failed parse.
    const std::optional<std::string>& parserError() const { return error_; }

private:
    std::string document_;
    XMLParserDelegate* delegate_ = nullptr;
    size_t maximumDepth_ = 0;
    size_t maximumElements_ = 0;
    bool parsed_ = false;
    bool succeeded_ = false;
    std::optional<std::string> error_;
};

} // namespace platform
