#include "platform/foundation/JSONValue.h"

#include <QByteArray>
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
    return JSONValue();
}

} // namespace

std::optional<JSONValue> JSONValue::fromJSON(std::string_view utf8) {
    if (!stringsAreWellFormed(utf8))
        return std::nullopt;
    QJsonParseError error{};
    QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size())), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    if (document.isObject())
        return convert(document.object());
    if (document.isArray())
        return convert(document.array());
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
