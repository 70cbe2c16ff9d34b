#pragma once
// The record in which every list screen describes a feed or station and hands it to the player.
//
// Eleven texts, each either unset (std::nullopt) or a text; numbers travel as decimal text. A new
// record has every field unset. Records are shared with std::shared_ptr: a list screen hands its
// own record to the player, which fills in the detail fields in place.
//
// Threads: main thread only; a record has no lock.
#include <memory>
#include <optional>
#include <string>

// Values of cport that are not port numbers: they say what chost holds.
namespace FeedSourceMarker {
// chost is a stream or playlist address typed by the user or found on a web page.
inline constexpr const char* User = "User";
// chost is the bonus directory's tune-in playlist address of a station.
inline constexpr const char* ShoutCast = "ShoutCast";
} // namespace FeedSourceMarker

// The eleven texts that describe a feed, with their getters and plain setters: the whole of a
// Feed, and the texts of a favourite (Fave) under the same names.
class FeedFields {
public:
    using Text = std::optional<std::string>;

    const Text& cdescr() const { return cdescr_; }
    const Text& cid() const { return cid_; }
    const Text& cgenre() const { return cgenre_; }
    const Text& cstatus() const { return cstatus_; }
    const Text& clisteners() const { return clisteners_; }
    const Text& chost() const { return chost_; }
    const Text& cport() const { return cport_; }
    const Text& cmount() const { return cmount_; }
    const Text& cbitrate() const { return cbitrate_; }
    const Text& clat() const { return clat_; }
    const Text& clon() const { return clon_; }

    void setCdescr(Text v) { cdescr_ = std::move(v); }
    void setCid(Text v) { cid_ = std::move(v); }
    void setCgenre(Text v) { cgenre_ = std::move(v); }
    void setCstatus(Text v) { cstatus_ = std::move(v); }
    void setClisteners(Text v) { clisteners_ = std::move(v); }
    void setChost(Text v) { chost_ = std::move(v); }
    void setCport(Text v) { cport_ = std::move(v); }
    void setCmount(Text v) { cmount_ = std::move(v); }
    void setCbitrate(Text v) { cbitrate_ = std::move(v); }
    void setClat(Text v) { clat_ = std::move(v); }
    void setClon(Text v) { clon_ = std::move(v); }

protected:
    Text cdescr_; // display name
    Text cid_;    // directory feed identifier; non-empty makes the player load the feed's detail
    Text cgenre_;
    Text cstatus_; // "1" when on-line
    Text clisteners_;
    Text chost_;    // relay host, or a whole stream/playlist address (see FeedSourceMarker)
    Text cport_;    // relay port or a FeedSourceMarker
    Text cmount_;   // mount path, "pls" once chost is known to be a playlist, or a station's title
    Text cbitrate_; // kbit/s
    Text clat_;
    Text clon_;
};

class Feed : public FeedFields {};

// A new record holding each of the eleven fields of source (unset stays unset), copied field by
// field. Source is a Feed or anything with the same eleven getters (a Fave). The copy is
// independent of source: later changes to either are not seen by the other.
template <class Source> std::shared_ptr<Feed> copyFeed(const Source& source) {
    auto copy = std::make_shared<Feed>();
    copy->setCdescr(source.cdescr());
    copy->setCid(source.cid());
    copy->setCgenre(source.cgenre());
    copy->setCstatus(source.cstatus());
    copy->setClisteners(source.clisteners());
    copy->setChost(source.chost());
    copy->setCport(source.cport());
    copy->setCmount(source.cmount());
    copy->setCbitrate(source.cbitrate());
    copy->setClat(source.clat());
    copy->setClon(source.clon());
    return copy;
}
