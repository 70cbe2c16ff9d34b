// Random and damaged documents for the XML parser and the JSON reader, from a fixed seed, for a
// bounded number of rounds. Under the sanitizer builds this finds reads outside the input; here
// it checks the contracts a caller relies on: one error report exactly when a parse fails, the
// same events every time, well-formed UTF-8 out, and generated JSON read back exactly.
#include "platform/foundation/JSONValue.h"
#include "platform/foundation/XMLParser.h"
#include "platform/foundation/XMLParserDelegate.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <map>
#include <random>

using platform::JSONValue;
using platform::XMLParser;

namespace {

// QString replaces any malformed sequence while decoding, so encoding the result again gives back
// different bytes whenever the input was not valid UTF-8.
bool isValidUtf8(const std::string& text) {
    const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return decoded.toUtf8() == QByteArray(text.data(), qsizetype(text.size()));
}

// Replaces, inserts, deletes or repeats a few random stretches, with tokens that matter to the
// grammar among the random bytes.
std::string mutate(std::mt19937& rng, std::string text, const std::vector<std::string>& tokens) {
    // One to eight edits, each at an offset from 0 up to the current length inclusive, so an
    // insertion may land at the very end.
    const int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (rng() % 6) {
        case 0:
            // Overwrites one byte; an offset equal to the length is pulled back to the last byte.
            if (!text.empty())
                text[std::min(at, text.size() - 1)] = static_cast<char>(rng());
            break;
        case 1:
            text.insert(at, tokens[rng() % tokens.size()]);
            break;
        case 2:
            // Removes up to 15 bytes; erase clamps a count that runs past the end.
            text.erase(at, rng() % 16);
            break;
        case 3:
            // Copies up to 63 bytes from a random start elsewhere in the text; substr clamps the
            // length, and a start equal to the length copies nothing.
            text.insert(at, text.substr(rng() % (text.size() + 1), rng() % 64));
            break;
        case 4:
            text.resize(at); // cut short
            break;
        default:
            // One byte, half the time from 0x80 to 0xFF, which can break a multi-byte sequence,
            // and otherwise a control byte below 0x20.
            text.insert(at, 1, static_cast<char>(rng() % 2 ? 0x80 + rng() % 0x80 : rng() % 0x20));
            break;
        }
    }
    return text;
}

// Each byte is the low 8 bits of one engine output; a length of 0 gives an empty string.
std::string randomBytes(std::mt19937& rng, size_t length) {
    std::string bytes(length, '\0');
    for (char& b : bytes)
        b = static_cast<char>(rng());
    return bytes;
}

// ---- XML ------------------------------------------------------------------------------------

struct Recorder : platform::XMLParserDelegate {
    std::vector<std::string> events; // "name|attr=value|..."
    std::vector<std::string> errors;
    void didStartElement(XMLParser&, const std::string& name,
                         const platform::XMLAttributes& attributes) override {
        std::string event = name;
        for (const auto& [key, value] : attributes.items())
            event += "|" + key + "=" + value;
        events.push_back(event);
    }
    void parseErrorOccurred(XMLParser&, const std::string& error) override { errors.push_back(error); }
};

struct XMLResult {
    bool ok;
    Recorder recorder;
};

XMLResult parseXML(const std::string& document) {
    XMLResult result{false, {}};
    XMLParser parser(document);
    parser.setDelegate(&result.recorder);
    result.ok = parser.parse();
    // A parser parses once: a second call answers the same and reports nothing more.
    const size_t events = result.recorder.events.size();
    const size_t errors = result.recorder.errors.size();
    EXPECT_EQ(parser.parse(), result.ok);
    EXPECT_EQ(result.recorder.events.size(), events);
    EXPECT_EQ(result.recorder.errors.size(), errors);
    // parserError must be set exactly when parse answered false.
    EXPECT_EQ(parser.parserError().has_value(), !result.ok);
    return result;
}

// The seeds are an ordinary answer, one with a DOCTYPE, entities, namespaces, a comment, a
// processing instruction and CDATA, one of multi-byte UTF-8 text, one of nested entities and one
// naming an external DTD. In the fourth, each entity repeats the one before ten times: a is 10
// characters, b 100, c 1000, and so on up to f at 1,000,000, which is used twice.
const std::vector<std::string> kXMLSeeds = {
    R"(<?xml version="1.0" encoding="UTF-8"?>
<response><countries><country name="United States" id="1" code="US"/><country name="Canada" id="2" code="CA"/>
</countries><state name="Ohio" id="36" code="OH"><county name="Franklin" id="2031" type="1"/></state>
<feed descr="Columbus Police &amp; Fire" id="1234" status="1" listeners="17" genre="Public Safety"
 mount="/abc" bitrate="16"/><relay host="127.0.0.1" port="8000"/></response>)",
    R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY who "Caf&#xE9;"><!ATTLIST feed status CDATA "0">]>
<r xmlns:d="urn:d"><d:feed id="&who;"/><feed descr='a &lt;b&gt; "c"' id="&#x41;&#66;"/><!-- c --><?pi x?>
<![CDATA[<feed id="not an element"/>]]><county lat="39.9" lon="-83.0">text &amp; more</county></r>)",
    "<a>\xC3\xA9<b c=\"\xE2\x82\xAC\t\n\"/>\xF0\x9F\x8E\xB5</a>",
    R"(<!DOCTYPE l [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">]><l x="&f;">&f;</l>)",
    R"(<!DOCTYPE x SYSTEM "file:///etc/passwd"><x><y z="&ext;"/></x>)",
};

// Pieces the mutator splices in: markup delimiters, character references at and beyond the limits
// XML allows, an entity defined through itself, and two raw byte sequences.
const std::vector<std::string> kXMLTokens = {
    "<",
    ">",
    "/>",
    "</",
    "&",
    "&amp;",
    "&#0;",
    "&#x10FFFF;",
    "&#xD800;",
    "\"",
    "'",
    "=",
    "]]>",
    "<![CDATA[",
    "<!--",
    "-->",
    "<?xml version=\"1.0\"?>",
    "<feed",
    " id=\"1\"",
    "xmlns:",
    "&who;",
    "<!DOCTYPE r [<!ENTITY z \"&z;\">]>",
    "\xEF\xBB\xBF",
    "\xFF\xFE",
};

// Elements nested as deep as a hostile answer likes.
std::string deepDocument(size_t depth) {
    // A depth of 2 gives <feed id="0"><feed id="1"></feed></feed>: every level adds one start tag,
    // so the check below expects exactly one event per level.
    std::string d;
    for (size_t i = 0; i < depth; ++i)
        d += "<feed id=\"" + std::to_string(i) + "\">";
    for (size_t i = 0; i < depth; ++i)
        d += "</feed>";
    return d;
}

TEST(XMLParserFuzz, RandomAndDamagedDocumentsKeepTheContract) {
    // Only the first three seeds must parse; the nested-entity and external-DTD seeds serve only
    // as material for mutation, whatever the parser makes of them whole.
    for (const std::string& seed : {kXMLSeeds[0], kXMLSeeds[1], kXMLSeeds[2]})
        EXPECT_TRUE(parseXML(seed).ok) << seed;

    // A fixed seed gives every run the same 1000 documents, so a failure repeats.
    std::mt19937 rng(20240613);
    for (int round = 0; round < 1000; ++round) {
        std::string document;
        // Of every five rounds, one is pure random bytes, one is random bytes inside a root
        // element and three are mutated seeds.
        switch (round % 5) {
        case 0:
            document = randomBytes(rng, rng() % 400);
            break;
        case 1:
            document = "<r>" + randomBytes(rng, rng() % 200) + "</r>";
            break;
        default:
            document = mutate(rng, kXMLSeeds[rng() % kXMLSeeds.size()], kXMLTokens);
            break;
        }
        // The document is printed with its bytes escaped, so a failure shows exactly what was
        // parsed.
        SCOPED_TRACE(testing::PrintToString(document));
        const XMLResult first = parseXML(document);
        // One error report exactly when the parse fails, with a text.
        ASSERT_EQ(first.recorder.errors.size(), first.ok ? 0u : 1u);
        if (!first.ok) {
            EXPECT_FALSE(first.recorder.errors.front().empty());
        }
        // Every name and attribute value reported must be valid UTF-8, even in a parse that failed
        // later.
        for (const std::string& event : first.recorder.events)
            EXPECT_TRUE(isValidUtf8(event));
        // The same document gives the same events.
        const XMLResult second = parseXML(document);
        EXPECT_EQ(second.ok, first.ok);
        EXPECT_EQ(second.recorder.events, first.recorder.events);
    }

    // 20000 nested elements must parse and report one start event per level.
    const XMLResult deep = parseXML(deepDocument(20000));
    EXPECT_EQ(deep.recorder.events.size(), 20000u);
    EXPECT_TRUE(deep.ok);
    // One attribute of 2^20 bytes must arrive whole: the event is "feed|descr=" followed by
    // 1,048,576 x characters.
    const XMLResult huge = parseXML("<feed descr=\"" + std::string(1 << 20, 'x') + "\"/>");
    ASSERT_EQ(huge.recorder.events.size(), 1u);
    EXPECT_EQ(huge.recorder.events[0].size(), std::string("feed|descr=").size() + (1 << 20));
}

// ---- JSON -----------------------------------------------------------------------------------

// A random value and its text, written with random white space and escapes.
struct Generated {
    // The value the reader must produce when it is given text.
    JSONValue value;
    std::string text;
};

// Zero to eleven pieces, drawn from characters JSON must escape, control characters including NUL,
// multi-byte sequences and whole words; since each piece is valid UTF-8 on its own, so is the
// result.
std::string randomUtf8Text(std::mt19937& rng) {
    static const std::vector<std::string> kPieces = {"a",
                                                     "Z",
                                                     " ",
                                                     "\"",
                                                     "\\",
                                                     "/",
                                                     "\n",
                                                     "\t",
                                                     std::string(1, '\0'),
                                                     "\x1F",
                                                     "\x7F",
                                                     "\xC3\xA9",
                                                     "\xE2\x82\xAC",
                                                     "\xF0\x9F\x8E\xB5",
                                                     "\xEF\xBF\xBF",
                                                     "\xE2\x80\xA8",
                                                     "results",
                                                     "trackName"};
    std::string text;
    const int n = int(rng() % 12);
    for (int i = 0; i < n; ++i)
        text += kPieces[rng() % kPieces.size()];
    return text;
}

// Writes text as a JSON string: the required escapes always, and for other characters a
// random choice between the character and its \u form (surrogate pairs above the BMP).
std::string jsonString(std::mt19937& rng, const std::string& text) {
    std::string out = "\"";
    const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const char16_t unit = decoded[i].unicode();
        // Control characters, the quote and the backslash must be escaped; any other unit is
        // escaped one time in four.
        const bool escape = unit < 0x20 || unit == u'"' || unit == u'\\' || rng() % 4 == 0;
        if (QChar::isHighSurrogate(unit) && i + 1 < decoded.size()) {
            // A pair is written whole, either as the character or as two escapes.
            if (escape) {
                char buffer[32];
                // Upper-case hex for the first unit and lower-case for the second, so the reader
                // is checked with both.
                std::snprintf(buffer, sizeof buffer, "\\u%04X\\u%04x", unsigned(unit),
                              unsigned(decoded[i + 1].unicode()));
                out += buffer;
            } else {
                // The two units go back to UTF-8 together, giving the original four-byte sequence.
                out += QString(decoded.mid(i, 2)).toUtf8().toStdString();
            }
            ++i;
            continue;
        }
        if (!escape) {
            out += QString(QChar(unit)).toUtf8().toStdString();
            continue;
        }
        if (unit == u'"') {
            out += "\\\"";
        } else if (unit == u'\\') {
            out += rng() % 2 ? "\\\\" : "\\u005C";
        } else if (unit == u'\n' && rng() % 2) {
            out += "\\n";
        } else {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, rng() % 2 ? "\\u%04X" : "\\u%04x", unsigned(unit));
            out += buffer;
        }
    }
    return out + "\"";
}

// Three of the seven choices are empty, so most joins have no white space; the rest use only
// space, tab, CR and LF.
std::string space(std::mt19937& rng) {
    static const char* const kSpaces[] = {"", "", "", " ", "\n", "\r\n\t ", "\t"};
    return kSpaces[rng() % std::size(kSpaces)];
}

Generated generate(std::mt19937& rng, int depth) {
    // At depth 0 only kinds 4 and 5 are chosen and they are built empty, which ends the recursion;
    // above it any of the six kinds may come.
    const uint32_t kind = depth == 0 ? 4 + rng() % 2 : rng() % 6;
    switch (kind) {
    case 0:
        return {JSONValue(), "null"};
    case 1: {
        const bool b = rng() % 2;
        return {JSONValue::boolean(b), b ? "true" : "false"};
    }
    case 2: {
        // Values that every correct reader gets exactly.
        const long long whole = static_cast<long long>(rng() % 2000000) - 1000000;
        const int quarters = int(rng() % 4);
        const double value = double(whole) + quarters * 0.25 * (whole < 0 ? -1 : 1);
        std::string text = std::to_string(whole);
        if (quarters)
            text += quarters == 1 ? ".25" : quarters == 2 ? ".5" : ".75";
        // Zero is sometimes written with an exponent, which must still read as 0.
        if (whole == 0 && quarters == 0 && rng() % 2)
            text = "0e5";
        return {JSONValue::number(value), text};
    }
    case 3: {
        const std::string s = randomUtf8Text(rng);
        return {JSONValue::string(s), jsonString(rng, s)};
    }
    case 4: {
        JSONValue::Array items;
        std::string text = "[" + space(rng);
        // Zero to three items, each one level shallower.
        const int n = depth == 0 ? 0 : int(rng() % 4);
        for (int i = 0; i < n; ++i) {
            Generated item = generate(rng, depth - 1);
            text += (i ? "," + space(rng) : "") + item.text + space(rng);
            items.push_back(std::move(item.value));
        }
        return {JSONValue::array(std::move(items)), text + "]"};
    }
    default: {
        std::map<std::string, JSONValue> members; // distinct keys, as a reader's sorted members
        std::string text = "{" + space(rng);
        const int n = depth == 0 ? 0 : int(rng() % 4);
        for (int i = 0; i < n; ++i) {
            std::string key = randomUtf8Text(rng);
            // A key already used is skipped rather than drawn again, so the object may end with
            // fewer than n members, and the text and the map keep one value per key.
            if (members.count(key))
                continue;
            Generated item = generate(rng, depth - 1);
            // The comma depends on members.empty() rather than i, because i also counts skipped
            // keys.
            text += (members.empty() ? "" : "," + space(rng)) + jsonString(rng, key) + space(rng) + ":" +
                    space(rng) + item.text + space(rng);
            members.emplace(std::move(key), std::move(item.value));
        }
        // The object takes the map's sorted order while the text keeps the order of insertion,
        // which is why sameValue looks members up by key.
        JSONValue::Object object(members.begin(), members.end());
        return {JSONValue::object(std::move(object)), text + "}"};
    }
    }
}

// Structural equality; members compared as key-value sets.
bool sameValue(const JSONValue& a, const JSONValue& b) {
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case JSONValue::Type::Null:
        return true;
    case JSONValue::Type::Bool:
        return a.toBool() == b.toBool();
    // An exact comparison holds because every generated number is an integer plus a multiple of
    // 0.25, which a double represents exactly.
    case JSONValue::Type::Number:
        return a.toNumber() == b.toNumber();
    case JSONValue::Type::String:
        return a.toString() == b.toString();
    case JSONValue::Type::Array:
        if (a.items().size() != b.items().size())
            return false;
        for (size_t i = 0; i < a.items().size(); ++i)
            if (!sameValue(a.items()[i], b.items()[i]))
                return false;
        return true;
    case JSONValue::Type::Object:
        // With equal sizes and every key of a found in b with the same value, the two sets match,
        // since keys within one object are distinct.
        if (a.members().size() != b.members().size())
            return false;
        for (const auto& [key, value] : a.members()) {
            const JSONValue* other = b.member(key);
            if (!other || !sameValue(value, *other))
                return false;
        }
        return true;
    }
    // Reached only for a type the switch does not list.
    return false;
}

// Walks the whole tree; only strings and object keys carry text to check.
void expectWellFormedText(const JSONValue& value) {
    switch (value.type()) {
    case JSONValue::Type::String:
        EXPECT_TRUE(isValidUtf8(value.toString()));
        break;
    case JSONValue::Type::Array:
        for (const JSONValue& item : value.items())
            expectWellFormedText(item);
        break;
    case JSONValue::Type::Object:
        for (const auto& [key, item] : value.members()) {
            EXPECT_TRUE(isValidUtf8(key));
            expectWellFormedText(item);
        }
        break;
    default:
        break;
    }
}

// A generated container: the reader takes nothing else at the top level.
Generated generateDocument(std::mt19937& rng, int depth) {
    // generate may return a scalar at the top when depth is above 0, so it is called again, with
    // fresh draws from rng, until a container comes out.
    while (true) {
        Generated g = generate(rng, depth);
        if (g.value.isArray() || g.value.isObject())
            return g;
    }
}

// Reading one member list item by item finds what reading the whole document finds, wherever the
// whole document can be read: each container item the same, any other item as unreadable.
void expectSameItemsOneByOne(const std::string& text, const std::optional<JSONValue>& read) {
    // Only a whole document read as an object is compared; an array, or text that was refused,
    // leaves nothing to check.
    if (!read || !read->isObject())
        return;
    for (const auto& [key, value] : read->members()) {
        const auto items = JSONValue::memberArrayItems(text, key);
        ASSERT_TRUE(items) << key;
        // For a key whose value is not an array, the item reader must answer an empty list rather
        // than nothing.
        if (!read->member(key)->isArray()) {
            EXPECT_TRUE(items->empty());
            continue;
        }
        const auto& expected = read->member(key)->items();
        ASSERT_EQ(items->size(), expected.size()) << key;
        for (size_t i = 0; i < expected.size(); ++i) {
            // Only container items are read one by one; a scalar item must come back empty.
            if (expected[i].isArray() || expected[i].isObject()) {
                ASSERT_TRUE((*items)[i]);
                EXPECT_TRUE(sameValue(*(*items)[i], expected[i]));
            } else {
                EXPECT_FALSE((*items)[i]);
            }
        }
    }
}

TEST(JSONReaderFuzz, GeneratedDocumentsReadBackExactly) {
    std::mt19937 rng(20240614);
    for (int round = 0; round < 600; ++round) {
        // A depth of 1 to 4, with white space around the whole text that the reader must skip.
        const Generated g = generateDocument(rng, 1 + int(rng() % 4));
        const std::string text = space(rng) + g.text + space(rng);
        SCOPED_TRACE(testing::PrintToString(text));
        const auto read = JSONValue::fromJSON(text);
        // Every generated document is valid JSON, so refusing one fails the test.
        ASSERT_TRUE(read);
        EXPECT_TRUE(sameValue(*read, g.value));
        expectSameItemsOneByOne(text, read);
    }
}

TEST(JSONReaderFuzz, DamagedDocumentsAreRefusedOrReadAsWellFormedText) {
    // Pieces that break JSON: stray brackets and separators, escapes that are unknown or cut
    // short, surrogate escapes alone and paired, badly formed or out-of-range numbers, misspelt
    // literals and raw bytes.
    const std::vector<std::string> tokens = {"{",
                                             "}",
                                             "[",
                                             "]",
                                             ",",
                                             ":",
                                             "\"",
                                             "\\",
                                             "\\u",
                                             "\\uD800",
                                             "\\uDC00",
                                             "\\uD83D\\uDE00",
                                             "\\x",
                                             "1e999",
                                             "-",
                                             "0.",
                                             "01",
                                             "NaN",
                                             "true",
                                             "nul",
                                             "\xC0\x80",
                                             "\xED\xA0\x80",
                                             "\xF4\x90\x80\x80",
                                             "\xFF"};
    std::mt19937 rng(20240615);
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        // One round in four is raw bytes; the other three mutate a generated document of depth 1
        // to 3.
        if (round % 4 == 0)
            text = randomBytes(rng, rng() % 200);
        else
            text = mutate(rng, generateDocument(rng, 1 + int(rng() % 3)).text, tokens);
        SCOPED_TRACE(testing::PrintToString(text));
        const auto read = JSONValue::fromJSON(text);
        expectSameItemsOneByOne(text, read);
        if (!read)
            continue;
        // An accepted document is a container, as at the top level the reader takes nothing else.
        EXPECT_TRUE(read->isObject() || read->isArray());
        // Whatever was accepted was well-formed UTF-8, and so is everything read from it.
        EXPECT_TRUE(isValidUtf8(text));
        expectWellFormedText(*read);
    }

    // Top-level values that are no container, trailing garbage, nesting deeper than any answer.
    for (const std::string text :
         {"1", "\"a\"", "null", "true", "", " ", "{} x", "[] []", "[1,]", "{\"a\":}"})
        EXPECT_FALSE(JSONValue::fromJSON(text)) << text;
    // Strings with escapes JSON does not have (one before a byte that is not UTF-8), raw control
    // characters, an escape cut short.
    for (const std::string text :
         {"[\"\\q\"]", "[\"\\x41\"]", "[\"\\\xA9\"]", "{\"\\\xF0\":1}", "[\"a\x01\"]", "[\"\t\"]", "[\"\\"})
        EXPECT_FALSE(JSONValue::fromJSON(text)) << testing::PrintToString(text);
    // Every escape JSON does define, all in one string, must be accepted.
    EXPECT_TRUE(JSONValue::fromJSON("[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\"]"));
    // Deep nesting may be refused, but whatever is read must be an array; at depth 100 it must be
    // read, as the last line requires.
    for (size_t depth : {100u, 100000u}) {
        const std::string nested = std::string(depth, '[') + std::string(depth, ']');
        const auto read = JSONValue::fromJSON(nested);
        if (read) {
            EXPECT_TRUE(read->isArray());
        }
    }
    EXPECT_TRUE(JSONValue::fromJSON(std::string(100, '[') + std::string(100, ']')));
}

} // namespace
