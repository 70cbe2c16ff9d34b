#pragma once
// A JSON value tree and its reader. A value, any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class JSONValue {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Array = std::vector<JSONValue>;
    using Object = std::vector<std::pair<std::string, JSONValue>>; // members sorted by key

    // Reads UTF-8 JSON text whose top level is an object or an array. Answers std::nullopt for
    // anything else: malformed text, invalid UTF-8, a bare number or string, trailing garbage.
    static std::optional<JSONValue> fromJSON(std::string_view utf8);

    // The items of one list in a document, each read on its own: for UTF-8 JSON text whose top
    // level is an object, the items of the array that is its member `key` (the last such member),
    // each as fromJSON reads it alone, or std::nullopt in its place when it cannot be read (a number
    // beyond the range of a double, nesting deeper than the reader goes, an item that is no object
    // or array). So one unreadable item costs that item, not the list. Answers std::nullopt for text
    // that is not well-formed JSON or whose top level is no object; an empty list when the member is
    // missing or no array. Well-formed means the grammar of JSON, with numbers of any size and any
    // depth of nesting.
    using ItemList = std::vector<std::optional<JSONValue>>;
    static std::optional<ItemList> memberArrayItems(std::string_view utf8, std::string_view key);

    JSONValue() = default; // null
    static JSONValue boolean(bool value);
    static JSONValue number(double value);
    static JSONValue string(std::string value);
    static JSONValue array(Array items);
    static JSONValue object(Object members);

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Bool; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isString() const { return type_ == Type::String; }
    bool isArray() const { return type_ == Type::Array; }
    bool isObject() const { return type_ == Type::Object; }

    // The held value; the wrong-type getter answers false, 0, the empty text or an empty list.
    bool toBool() const { return bool_; }
    double toNumber() const { return number_; }
    const std::string& toString() const { return string_; }
    const Array& items() const { return array_; }
    const Object& members() const { return object_; }

    // The object member with this key, or null when this is no
    // object or has no such member.
    const JSONValue* member(std::string_view key) const;
    // The member as text, when it is a string.
    std::optional<std::string> stringMember(std::string_view key) const;

private:
    Type type_ = Type::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
    Array array_;
    Object object_;
};

} // namespace platform
