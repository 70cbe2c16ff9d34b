#pragma once
// A state (region) of a country in the scanner-feed directory, with its counties and, once the
// state screen has loaded them, its most listened feeds.
//
// Texts are kept as the service sent them; unset is std::nullopt. The county list starts empty;
// the feed list starts unset (no load yet). Both are refilled in place by each load of the state
// screen. Threads: main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

class County;
class Feed;

class State {
public:
    using Text = std::optional<std::string>;
    using FeedList = std::vector<std::shared_ptr<Feed>>;

    const Text& cname() const { return cname_; }
    const Text& cid() const { return cid_; }
    const Text& ccode() const { return ccode_; }
    void setCname(Text v) { cname_ = std::move(v); }
    void setCid(Text v) { cid_ = std::move(v); }
    void setCcode(Text v) { ccode_ = std::move(v); }

    std::vector<std::shared_ptr<County>>& countylist() { return countylist_; }
    const std::vector<std::shared_ptr<County>>& countylist() const { return countylist_; }
    std::optional<FeedList>& feedlist() { return feedlist_; }
    const std::optional<FeedList>& feedlist() const { return feedlist_; }

private:
    Text cname_; // attribute "name"
    Text cid_;   // attribute "id": the directory's state id
    Text ccode_; // attribute "code"
    std::vector<std::shared_ptr<County>> countylist_;
    std::optional<FeedList> feedlist_;
};
