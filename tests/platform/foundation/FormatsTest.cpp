// The XML parser, the JSON reader, the two percent-escaping rules and the medium date style.
#include "platform/foundation/DateFormatting.h"
#include "platform/foundation/JSONValue.h"
#include "platform/foundation/URLEscaping.h"
#include "platform/foundation/XMLParser.h"
#include "platform/foundation/XMLParserDelegate.h"
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"

#include <QTemporaryFile>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::JSONValue;
using platform::XMLAttributes;
using platform::XMLParser;

namespace {

// Records each element start as its name followed by " key=value" for every attribute, in the
// order items() gives them, plus each error text.
struct Collector : platform::XMLParserDelegate {
    void didStartElement(XMLParser&, const std::string& name, const XMLAttributes& attributes) override {
        std::string line = name;
        for (const auto& [key, value] : attributes.items())
            line += " " + key + "=" + value;
        starts.push_back(line);
    }
    void parseErrorOccurred(XMLParser&, const std::string& error) override { errors.push_back(error); }
    std::vector<std::string> starts;
    std::vector<std::string> errors;
};

TEST(XMLParser, ReportsElementStartsAtAnyDepthWithAttributesInDocumentOrder) {
    Collector c;
    // The document mixes a declaration, a comment, a namespace prefix, an entity inside an
    // attribute, nesting three deep and a CDATA section. Only real element starts may reach the
    // delegate, with &amp; decoded and the CDATA content not taken as an element.
    XMLParser parser(R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- comment --><root xmlns:x="urn:x"><a z="1" b="two &amp; three">text<x:feed id="7"/></a>
<b><c><d deep="yes"/></c></b><![CDATA[<notanelement/>]]></root>)");
    parser.setDelegate(&c);
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(c.starts, (std::vector<std::string>{"root xmlns:x=urn:x", "a z=1 b=two & three", "x:feed id=7",
                                                  "b", "c", "d deep=yes"}));
    EXPECT_TRUE(c.errors.empty());
    EXPECT_FALSE(parser.parserError());
}

TEST(XMLParser, StopsAtTheFirstErrorAfterReportingWhatCameBefore) {
    // The three faults are a tag left unclosed at the end, a mismatched end tag and an unquoted
    // attribute value. Each comes after two good elements, so the starts must stop at state id=2
    // with exactly one error.
    for (const char* broken :
         {R"(<list><state id="1"/><state id="2"/><state id="3")",
          R"(<list><state id="1"/><state id="2"/></wrong></list>)",
          R"(<list><state id="1"/><state id="2"/><state id=3/><state id="4"/></list>)"}) {
        SCOPED_TRACE(broken);
        Collector c;
        XMLParser parser(broken);
        parser.setDelegate(&c);
        EXPECT_FALSE(parser.parse());
        EXPECT_EQ(c.starts, (std::vector<std::string>{"list", "state id=1", "state id=2"}));
        EXPECT_EQ(c.errors.size(), 1u);
        EXPECT_TRUE(parser.parserError());
    }
    // Empty input is an error too, reported once.
    Collector empty;
    XMLParser nothing("");
    nothing.setDelegate(&empty);
    EXPECT_FALSE(nothing.parse());
    EXPECT_EQ(empty.errors.size(), 1u);
}

TEST(XMLParser, NeverLoadsExternalEntities) {
    QTemporaryFile fragment;
    ASSERT_TRUE(fragment.open());
    fragment.write("<injected/>");
    fragment.flush();
    Collector c;
    // The DOCTYPE declares an external entity that names a temporary file holding an element. The
    // test fails only if that element shows up among the starts; parse's result is not checked.
    XMLParser parser("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY ext SYSTEM \"file://" +
                     fragment.fileName().toStdString() + "\">]><r><e v=\"x\"/>&ext;<f/></r>");
    parser.setDelegate(&c);
    parser.parse();
    // Both r and e come before the entity reference, so both must be reported.
    ASSERT_GE(c.starts.size(), 2u);
    EXPECT_EQ(c.starts[0], "r");
    EXPECT_EQ(c.starts[1], "e v=x");
    for (const std::string& s : c.starts)
        EXPECT_NE(s, "injected");
}

TEST(XMLParser, LoadsFromAnAddressOrAnswersNothingWithoutAnswer) {
    fixture::FixtureServer server;
    server.route("/list.xml",
                 fixture::staticContent(200, {{"Content-Type", "text/xml"}}, "<l><i n=\"1\"/></l>"));
    ASSERT_TRUE(server.start());
    auto parser = XMLParser::initWithContentsOfURL(server.url("/list.xml"));
    ASSERT_TRUE(parser);
    Collector c;
    parser->setDelegate(&c);
    EXPECT_TRUE(parser->parse());
    EXPECT_EQ(c.starts, (std::vector<std::string>{"l", "i n=1"}));
    // After the server stops, the same address must give no parser.
    std::string gone = server.url("/list.xml");
    server.stop();
    EXPECT_FALSE(XMLParser::initWithContentsOfURL(gone));
}

TEST(JSONValue, ReadsATreeOfEveryKind) {
    auto v =
        JSONValue::fromJSON(R"({"results":[{"trackName":"Beyoncé","n":2.5,"ok":true,"none":null}],"e":{}})");
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->isObject());
    const JSONValue* results = v->member("results");
    ASSERT_TRUE(results && results->isArray());
    ASSERT_EQ(results->items().size(), 1u);
    const JSONValue& song = results->items()[0];
    EXPECT_EQ(song.stringMember("trackName"), "Beyoncé");
    EXPECT_EQ(song.member("n")->toNumber(), 2.5);
    EXPECT_TRUE(song.member("ok")->toBool());
    EXPECT_TRUE(song.member("none")->isNull());
    // member gives null for an absent key, and stringMember gives nothing for a member that is not
    // a string, as n is a number.
    EXPECT_FALSE(song.member("absent"));
    EXPECT_FALSE(song.stringMember("n"));
    EXPECT_TRUE(v->member("e")->isObject());
    // An empty array is accepted at top level.
    EXPECT_TRUE(JSONValue::fromJSON("[]"));
}

TEST(JSONValue, MalformedTextGivesNothing) {
    // Each text must be rejected, including a bare number and a bare string, so a top level that
    // is neither an object nor an array gives nothing.
    for (std::string text : {"", "{", "{\"a\":}", "[1,]", "{'a':1}", "{\"a\":1} trailing", "42", "\"text\"",
                             "<html>", "{\"a\":\"\xff\"}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(JSONValue::fromJSON(text));
    }
}

TEST(URLEscaping, LegalURLRuleForASCIIText) {
    struct Case {
        const char* text;
        // nullopt means the call must give nothing at all.
        std::optional<std::string> escaped;
    };
    // Spaces, quotes, angle brackets, backslash, caret, backquote, braces, pipe, CR and LF are
    // escaped, while reserved characters and an existing %20 stay. Non-ASCII input gives nothing,
    // and empty input gives empty output.
    for (const Case& c :
         {Case{"Rock & Roll", "Rock%20&%20Roll"}, Case{"AC/DC", "AC/DC"},
          Case{"a+b=c?d#e%20f", "a+b=c?d#e%20f"}, Case{"say \"hi\" <now>", "say%20%22hi%22%20%3Cnow%3E"},
          Case{"x\\^`{|}", "x%5C%5E%60%7B%7C%7D"}, Case{"line\r\n", "line%0D%0A"},
          Case{"Beyoncé", std::nullopt}, Case{"", ""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::percentEscapeLegalURL(c.text), c.escaped);
    }
}

TEST(URLEscaping, UTF8Rule) {
    struct Case {
        const char* text;
        // leave lists characters kept even though they are normally escaped; also lists characters
        // escaped even though they are normally kept.
        const char* leave;
        const char* also;
        const char* escaped;
    };
    // Unlike the ASCII rule, % itself is escaped unless leave names it, and non-ASCII text is
    // escaped byte by byte. For example, with " " left and "/&" added, "a b/c&d" becomes "a
    // b%2Fc%26d".
    for (const Case& c : {Case{"http://h:80/a b", "", "", "http://h:80/a%20b"},
                          Case{"http://h/x.pls?a=1&b=2#f", "", "", "http://h/x.pls?a=1&b=2#f"},
                          Case{"http://h/live\r", "", "", "http://h/live%0D"}, Case{"100%", "", "", "100%25"},
                          Case{"Beyoncé", "", "", "Beyonc%C3%A9"},
                          Case{"a\"<>\\^`{|}\tz", "", "", "a%22%3C%3E%5C%5E%60%7B%7C%7D%09z"},
                          Case{"a b/c&d", " ", "/&", "a b%2Fc%26d"}, Case{"%20", "%", "", "%20"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::percentEscapeUTF8(c.text, c.leave, c.also), c.escaped);
    }
}

} // namespace

namespace {

// The medium date and time style is the locale's own, not a short one patched up.
TEST(DateFormatting, MediumDateAndTimeInTheLocalesOwnStyle) {
    // The time carries a fixed offset of five hours behind UTC, and every expected text shows
    // 17:06:07 as given, so the output must not be moved into the machine's zone.
    const QDateTime when(QDate(2026, 3, 4), QTime(17, 6, 7), QTimeZone(-5 * 3600));
    // Names with an encoding or modifier suffix must give the same text as the bare name, and C
    // formats like en_US here.
    const struct {
        const char* locale;
        const char* text;
    } cases[] = {
        {"en_US", "Mar 4, 2026, 5:06:07 PM"},
        {"en_US.UTF-8", "Mar 4, 2026, 5:06:07 PM"},
        {"de_DE", "04.03.2026, 17:06:07"},
        {"de_DE.UTF-8@euro", "04.03.2026, 17:06:07"},
        {"en_GB", "4 Mar 2026, 17:06:07"},
        {"fr_FR", "4 mars 2026, 17:06:07"},
        {"C", "Mar 4, 2026, 5:06:07 PM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::mediumDateTime(when, c.locale), c.text) << c.locale;

    // Without a name, the user's locale for times decides.
    const QByteArray all = qgetenv("LC_ALL"), time = qgetenv("LC_TIME");
    // LC_ALL is cleared first because, when set, it overrides LC_TIME; the second check sets it to
    // show that.
    qunsetenv("LC_ALL");
    qputenv("LC_TIME", "de_DE.UTF-8");
    EXPECT_EQ(platform::mediumDateTime(when), "04.03.2026, 17:06:07");
    qputenv("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(platform::mediumDateTime(when), "Mar 4, 2026, 5:06:07 PM");
    if (all.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", all);
    if (time.isNull())
        qunsetenv("LC_TIME");
    else
        qputenv("LC_TIME", time);
}

} // namespace
