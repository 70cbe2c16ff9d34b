/*
 * Walks the document once with QXmlStreamReader, tracking nesting depth and element count, and
 * reports each start element with its attributes to the delegate. An exceeded bound is raised as a
 * reader error. It therefore ends the parse the same way malformed XML does, with one
 * parseErrorOccurred call.
 */
#include "platform/foundation/XMLParser.h"

#include "platform/foundation/URLLoader.h"
#include "platform/foundation/XMLParserDelegate.h"

#include <QByteArray>
#include <QXmlStreamReader>

namespace platform {

XMLParser::XMLParser(std::string document) : document_(std::move(document)) {}

std::unique_ptr<XMLParser> XMLParser::initWithContentsOfURL(const std::string& url) {
    // The request keeps its defaults, so the document body limit and the default time-out apply.
    auto body = URLLoader::sendSynchronousRequest(URLRequest(url));
    if (!body)
        return nullptr;
    return std::make_unique<XMLParser>(std::move(*body));
}

bool XMLParser::parse() {
    // The result is cached: a second call neither reads the document again nor reports to the
    // delegate again.
    if (parsed_)
        return succeeded_;
    parsed_ = true;

    // QXmlStreamReader never fetches external entities; its expansion limit guards against
    // documents that blow up through nested internal entities.
    QXmlStreamReader reader(
        QByteArray::fromRawData(document_.data(), static_cast<qsizetype>(document_.size())));
    reader.setNamespaceProcessing(false);
    size_t depth = 0;
    size_t elements = 0;
    while (!reader.atEnd()) {
        QXmlStreamReader::TokenType token = reader.readNext();
        // An end tag closes one level before the next start is counted, so depth is each start's
        // own nesting level. With a depth bound of 2, <a><b/><b/></a> passes, but <a><b><c/> fails
        // at c.
        if (token == QXmlStreamReader::EndElement && depth > 0)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        ++elements;
        if (maximumDepth_ && depth > maximumDepth_) {
            reader.raiseError(QStringLiteral("Elements nested deeper than %1").arg(maximumDepth_));
            break;
        }
        if (maximumElements_ && elements > maximumElements_) {
            reader.raiseError(QStringLiteral("More than %1 elements").arg(maximumElements_));
            break;
        }
        std::vector<XMLAttributes::Item> items;
        for (const QXmlStreamAttribute& attribute : reader.attributes())
            items.emplace_back(attribute.qualifiedName().toString().toStdString(),
                               attribute.value().toString().toStdString());
        if (delegate_)
            delegate_->didStartElement(*this, reader.qualifiedName().toString().toStdString(),
                                       XMLAttributes(std::move(items)));
    }
    if (reader.hasError()) {
        error_ = reader.errorString().toStdString() + " (line " + std::to_string(reader.lineNumber()) + ")";
        if (delegate_)
            delegate_->parseErrorOccurred(*this, *error_);
        return succeeded_ = false;
    }
    return succeeded_ = true;
}

} // namespace platform
