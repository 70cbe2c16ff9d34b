#pragma once
// A country of the scanner-feed directory, with the list of its states.
//
// Texts are kept as the service sent them (identifiers are never parsed as numbers); unset is
// std::nullopt. The state list is refilled in place by each states request, so a screen holding
// this record sees the latest load.
// Threads: main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

class State;

class Country {
public:
    using Text = std::optional<std::string>;

    const Text& cname() const { return cname_; }
    const Text& cid() const { return cid_; }
    const Text& ccode() const { return ccode_; }
    void setCname(Text v) { cname_ = std::move(v); }
    void setCid(Text v) { cid_ = std::move(v); }
    void setCcode(Text v) { ccode_ = std::move(v); }

    std::vector<std::shared_ptr<State>>& statelist() { return statelist_; }
    const std::vector<std::shared_ptr<State>>& statelist() const { return statelist_; }

private:
    Text cname_; // attribute "name"
    Text cid_;   // attribute "id": the directory's country id
    Text ccode_; // attribute "code"
    std::vector<std::shared_ptr<State>> statelist_;
};
