#pragma once
// The attributes of one element start, in document order, names and values as written (entities
// resolved). A value, any thread.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class XMLAttributes {
public:
    using Item = std::pair<std::string, std::string>;

    XMLAttributes() = default;
    explicit XMLAttributes(std::vector<Item> items) : items_(std::move(items)) {}

    // The value of the attribute with exactly this name, or std::nullopt when the element has none.
    std::optional<std::string> value(const std::string& name) const {
        for (const auto& [key, value] : items_)
            if (key == name)
                return value;
        return std::nullopt;
    }
    const std::vector<Item>& items() const { return items_; }
    bool empty() const { return items_.empty(); }

private:
    std::vector<Item> items_;
};

} // namespace platform
