#pragma once
// A county of a state in the scanner-feed directory, with its feeds.
//
// Texts are kept as the service sent them; unset is std::nullopt. The feed list is refilled in
// place by each county request. Threads: main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Feed;

class County {
public:
    using Text = std::optional<std::string>;

    const Text& cname() const { return cname_; }
    const Text& cid() const { return cid_; }
    const Text& ctype() const { return ctype_; }
    void setCname(Text v) { cname_ = std::move(v); }
    void setCid(Text v) { cid_ = std::move(v); }
    void setCtype(Text v) { ctype_ = std::move(v); }

    std::vector<std::shared_ptr<Feed>>& feedlist() { return feedlist_; }
    const std::vector<std::shared_ptr<Feed>>& feedlist() const { return feedlist_; }

private:
    Text cname_; // attribute "name"
    Text cid_;   // attribute "id": the directory's county id
    Text ctype_; // attribute "type"; carried along, shown nowhere
    std::vector<std::shared_ptr<Feed>> feedlist_;
};
