/*
 * Reads JSON text into JSONValue trees in two ways. fromJSON runs its own string check, then hands
 * the text to QJsonDocument and copies Qt's tree into JSONValue with convert. memberArrayItems
 * checks the UTF-8 and the leading brace, then runs Scanner over the whole text. Scanner checks
 * the grammar and notes the byte ranges of the items of one top-level member array. Each range
 * then goes to fromJSON alone, so an item Qt refuses becomes an empty entry and the rest survive.
 * The remaining functions build values and look up object members.
 */
#include "platform/foundation/JSONValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace platform {

namespace {

// QJsonDocument is lenient inside strings: it takes raw control characters and unknown escapes
// ("\q" as "q", a backslash before a non-ASCII byte as that byte read as Latin-1, which also lets
// bytes that are not UTF-8 through). JSON allows none of these, so strings are checked here first.
// Outside strings Qt's own checks hold.
bool stringsAreWellFormed(std::string_view text) {
    // inString turns on at an opening quote. Outside strings every other byte is passed over,
    // since Qt checks those.
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!inString) {
            inString = c == '"';
        } else if (c == '"') {
            inString = false;
        } else if (c < 0x20) {
            return false;
        } else if (c == '\\') {
            // The escaped byte is consumed here, so an escaped quote does not end the string. A
            // backslash as the last byte is an unfinished escape.
            if (++i == text.size())
                return false;
            const char e = text[i];
            if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
                e != 't' && e != 'u')
                return false;
        }
    }
    return true;
}

JSONValue convert(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return JSONValue::boolean(value.toBool());
    case QJsonValue::Double:
        return JSONValue::number(value.toDouble());
    case QJsonValue::String:
        return JSONValue::string(value.toString().toStdString());
    case QJsonValue::Array: {
        JSONValue::Array items;
        for (const QJsonValue& item : value.toArray())
            items.push_back(convert(item));
        return JSONValue::array(std::move(items));
    }
    case QJsonValue::Object: {
        JSONValue::Object members;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            members.emplace_back(it.key().toStdString(), convert(it.value()));
        return JSONValue::object(std::move(members));
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // Null and Undefined both become the default-constructed null value.
    return JSONValue();
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Checks the grammar of JSON text without building anything, with no limit on nesting (a stack of
// its own, not the call stack) or on the size of numbers, and notes where the items of one member
// array of the top-level object lie, so that they can be read one by one.
class Scanner {
public:
    // Both views must outlive the scanner, because items() answers views into text.
    Scanner(std::string_view text, std::string_view key) : t_(text), key_(key) {}

    // True when the whole text is one well-formed JSON value.
    bool scan() {
        std::vector<char> stack; // '{' or '[' per open container
        std::vector<size_t> starts;
        bool keyMatches = false; // the top-level member being read is `key`
        for (;;) {
            // A value begins.
            space();
            // depth counts the containers open around this value. starts[depth] keeps where that
            // value began, so an item of the member array (depth 2) can be cut out when it ends.
            const size_t depth = stack.size();
            if (starts.size() <= depth)
                starts.resize(depth + 1);
            starts[depth] = i_;
            // A value at depth 1 of a top-level object whose key matched is that member's value. A
            // later member with the same key clears the items and starts over, so the last one
            // wins.
            if (depth == 1 && stack[0] == '{' && keyMatches) {
                found_ = true;
                isArray_ = peek() == '[';
                items_.clear();
            }
            const char c = peek();
            // A non-empty container stays open: the loop goes back to read its first value, and
            // the end-of-value loop below runs only after its last one.
            bool ended = true; // a scalar or an empty container ended here
            if (c == '{' || c == '[') {
                ++i_;
                stack.push_back(c);
                space();
                if (peek() == (c == '{' ? '}' : ']')) {
                    ++i_;
                    stack.pop_back();
                } else if (c == '{') {
                    if (!member(stack.size() == 1, keyMatches))
                        return false;
                    ended = false;
                } else {
                    ended = false;
                }
            } else if (c == '"') {
                if (!string(nullptr))
                    return false;
            } else if (c == '-' || isDigit(c)) {
                if (!number())
                    return false;
            } else if (!literal("true") && !literal("false") && !literal("null")) {
                return false;
            }
            if (!ended)
                continue;
            // Values end; containers may close after them.
            for (;;) {
                const size_t d = stack.size();
                // For {"a":[1,{"b":2}]} with key a, the item 1 ends at depth 2 and is recorded.
                // The inner 2 ends at depth 3 and is not. The inner object is recorded once its
                // brace closes and the loop is back at depth 2, which gives the ranges 1 and
                // {"b":2}.
                if (d == 2 && stack[0] == '{' && stack[1] == '[' && keyMatches)
                    items_.emplace_back(starts[2], i_);
                if (d == 0) {
                    space();
                    // The top value has ended, so only white space may follow it.
                    return i_ == t_.size();
                }
                space();
                const char next = peek();
                if (next == ',') {
                    ++i_;
                    // After a comma inside an object, the next key and colon are read before the
                    // loop starts the next value.
                    if (stack.back() == '{' && !member(d == 1, keyMatches))
                        return false;
                    break; // the next value
                }
                if (next != (stack.back() == '{' ? '}' : ']'))
                    return false;
                ++i_;
                stack.pop_back();
            }
        }
    }

    // A matched member that is no array gives false here, and memberArrayItems then answers an
    // empty list.
    bool found() const { return found_ && isArray_; }
    std::vector<std::string_view> items() const {
        std::vector<std::string_view> out;
        for (const auto& [begin, end] : items_)
            out.push_back(t_.substr(begin, end - begin));
        return out;
    }

private:
    // A '\0' at the end matches no token, so running off the text fails the scan instead of
    // reading past it.
    char peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }
    void space() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r'))
            ++i_;
    }
    bool literal(const char* word) {
        const std::string_view w(word);
        if (t_.substr(i_, w.size()) != w)
            return false;
        i_ += w.size();
        return true;
    }
    // A member's key and colon; the value follows. topLevel: a member of the top-level object,
    // whose key decides keyMatches.
    bool member(bool topLevel, bool& keyMatches) {
        space();
        if (peek() != '"')
            return false;
        std::string_view raw;
        if (!string(&raw))
            return false;
        if (topLevel)
            keyMatches = keyEquals(raw);
        space();
        if (peek() != ':')
            return false;
        ++i_;
        return true;
    }
    bool keyEquals(std::string_view raw) const {
        if (raw.find('\\') == std::string_view::npos)
            return raw == key_;
        // A key written with escapes: read it as JSON reads it.
        const std::string wrapped = "[\"" + std::string(raw) + "\"]";
        auto value = JSONValue::fromJSON(wrapped);
        return value && value->items().size() == 1 && value->items()[0].toString() == key_;
    }
    // A string at i_ (which holds '"'); *raw gets the text between the quotes.
    bool string(std::string_view* raw) {
        // begin is just past the opening quote, so the raw text excludes both quotes.
        const size_t begin = ++i_;
        while (i_ < t_.size()) {
            const auto c = static_cast<unsigned char>(t_[i_]);
            if (c == '"') {
                if (raw)
                    *raw = t_.substr(begin, i_ - begin);
                ++i_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                const char e = ++i_ < t_.size() ? t_[i_] : '\0';
                if (e == 'u') {
                    for (int k = 1; k <= 4; ++k)
                        if (i_ + k >= t_.size() || !isHex(t_[i_ + k]))
                            return false;
                    i_ += 4;
                } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                           e != 'r' && e != 't') {
                    return false;
                }
            }
            ++i_;
        }
        return false;
    }
    bool digits() {
        const size_t begin = i_;
        while (i_ < t_.size() && isDigit(t_[i_]))
            ++i_;
        return i_ > begin;
    }
    bool number() {
        if (peek() == '-')
            ++i_;
        // A leading zero takes no further digits: in 01 the 1 is left over, and the scan then
        // fails on it.
        if (peek() == '0')
            ++i_;
        else if (!digits())
            return false;
        if (peek() == '.') {
            ++i_;
            if (!digits())
                return false;
        }
        // For -0.5e+3 this reads the sign, the 0, then .5, then e, +, 3. An exponent mark with no
        // digits after it fails.
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            if (peek() == '+' || peek() == '-')
                ++i_;
            if (!digits())
                return false;
        }
        return true;
    }

    std::string_view t_;
    std::string_view key_;
    size_t i_ = 0;
    bool found_ = false;
    bool isArray_ = false;
    std::vector<std::pair<size_t, size_t>> items_;
};

} // namespace

std::optional<JSONValue::ItemList> JSONValue::memberArrayItems(std::string_view utf8, std::string_view key) {
    // Invalid UTF-8 is refused here, since Scanner checks grammar and control bytes but not the
    // encoding.
    if (!QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())).isValidUtf8())
        return std::nullopt;
    size_t first = 0;
    while (first < utf8.size() &&
           (utf8[first] == ' ' || utf8[first] == '\t' || utf8[first] == '\n' || utf8[first] == '\r'))
        ++first;
    // Only a top-level object can hold the member. An array or scalar at the top level, or text
    // that is empty or only white space, answers nullopt.
    if (first == utf8.size() || utf8[first] != '{')
        return std::nullopt;
    Scanner scanner(utf8, key);
    if (!scanner.scan())
        return std::nullopt;
    ItemList items;
    if (!scanner.found())
        return items;
    for (std::string_view item : scanner.items())
        items.push_back(fromJSON(item));
    return items;
}

std::optional<JSONValue> JSONValue::fromJSON(std::string_view utf8) {
    if (!stringsAreWellFormed(utf8))
        return std::nullopt;
    QJsonParseError error{};
    QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size())), &error);
    // Qt's parse error or a null document refuses the text.
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    if (document.isObject())
        return convert(document.object());
    if (document.isArray())
        return convert(document.array());
    // A document that is neither an object nor an array is refused.
    return std::nullopt;
}

JSONValue JSONValue::boolean(bool value) {
    JSONValue v;
    v.type_ = Type::Bool;
    v.bool_ = value;
    return v;
}

JSONValue JSONValue::number(double value) {
    JSONValue v;
    v.type_ = Type::Number;
    v.number_ = value;
    return v;
}

JSONValue JSONValue::string(std::string value) {
    JSONValue v;
    v.type_ = Type::String;
    v.string_ = std::move(value);
    return v;
}

JSONValue JSONValue::array(Array items) {
    JSONValue v;
    v.type_ = Type::Array;
    v.array_ = std::move(items);
    return v;
}

JSONValue JSONValue::object(Object members) {
    JSONValue v;
    v.type_ = Type::Object;
    v.object_ = std::move(members);
    return v;
}

const JSONValue* JSONValue::member(std::string_view key) const {
    const JSONValue* found = nullptr;
    // The loop runs to the end, so with duplicate keys the last one is answered. A non-object has
    // no members and answers null.
    for (const auto& [name, value] : object_)
        if (name == key)
            found = &value;
    return found;
}

std::optional<std::string> JSONValue::stringMember(std::string_view key) const {
    const JSONValue* value = member(key);
    if (value && value->isString())
        return value->toString();
    return std::nullopt;
}

} // namespace platform
