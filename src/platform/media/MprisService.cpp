/*
 * Publishes one MPRIS2 player on the given connection. The constructor creates both adaptors,
 * exports the object and claims the bus name, and sets published_ only when both succeed. Setters
 * store new values and announce only real changes through PropertiesChanged, which is sent only
 * while published. Bus commands reach command() through the adaptors and are filtered against the
 * current status and capabilities before the sink gets them.
 */
#include "platform/media/MprisService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>

#include "platform/audio/OutputVolume.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MprisPlayerAdaptor.h"
#include "platform/media/MprisRootAdaptor.h"

namespace platform::media {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

MprisService::MprisService(QDBusConnection connection, CommandSink sink, QObject* parent)
    : QObject(parent), connection_(std::move(connection)), sink_(std::move(sink)) {
    // The adaptors are children of this object and are exported with it.
    new MprisRootAdaptor(this);
    // Both adaptors exist before registerObject below, so the export with ExportAdaptors finds
    // them as children.
    new MprisPlayerAdaptor(this);
    // The application's volume, whoever changes it, is the player's Volume.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::audio::kOutputVolumeChangedNotification, nullptr, [this](const platform::Notification&) {
            emitPlayerPropertyChanged(QStringLiteral("Volume"), platform::audio::outputVolume());
        });

    if (!connection_.isConnected()) {
        platform::log("now playing: no session bus (%s), media controls are off",
                      qPrintable(connection_.lastError().message()));
        return;
    }
    if (!connection_.registerObject(QString::fromLatin1(kMprisObjectPath), this,
                                    QDBusConnection::ExportAdaptors)) {
        platform::log("now playing: cannot export %s on the session bus", kMprisObjectPath);
        return;
    }
    if (!connection_.registerService(QString::fromLatin1(kMprisServiceName))) {
        platform::log("now playing: cannot own %s on the session bus (%s)", kMprisServiceName,
                      qPrintable(connection_.lastError().message()));
        // When the name cannot be owned, the object is unexported again, so nothing stays
        // half-published and published_ stays false.
        connection_.unregisterObject(QString::fromLatin1(kMprisObjectPath));
        return;
    }
    published_ = true;
}

MprisService::~MprisService() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (published_ && connection_.isConnected()) {
        connection_.unregisterService(QString::fromLatin1(kMprisServiceName));
        connection_.unregisterObject(QString::fromLatin1(kMprisObjectPath));
    }
}

void MprisService::setNowPlayingInfo(const NowPlayingInfo& info) {
    // Equal info returns here, so the track number is not bumped and no signal is sent.
    if (info == info_)
        return;
    info_ = info;
    // Each distinct info gets a new track id; for example, the third change yields
    // /org/corvane/track/3.
    ++trackNumber_;
    emitPlayerPropertyChanged(QStringLiteral("Metadata"), metadata());
}

void MprisService::setPlaybackStatus(PlaybackStatus status) {
    if (status == status_)
        return;
    status_ = status;
    emitPlayerPropertyChanged(QStringLiteral("PlaybackStatus"), playbackStatusText());
}

QVariantMap MprisService::metadata() const {
    QVariantMap map;
    // An all-empty info is reported only as the MPRIS no-track path, with no title, artist or art.
    if (info_ == NowPlayingInfo{}) {
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                        "/org/mpris/MediaPlayer2/TrackList/NoTrack"))));
        return map;
    }
    map.insert(
        QStringLiteral("mpris:trackid"),
        QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/corvane/track/%1").arg(trackNumber_))));
    map.insert(QStringLiteral("xesam:title"), qs(info_.title));
    // An empty artist becomes an empty list, not a list holding one empty string.
    map.insert(QStringLiteral("xesam:artist"),
               info_.artist.empty() ? QStringList() : QStringList{qs(info_.artist)});
    if (!info_.artworkPath.empty())
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(qs(info_.artworkPath)).toString());
    return map;
}

QString MprisService::playbackStatusText() const {
    switch (status_) {
    case PlaybackStatus::playing:
        return QStringLiteral("Playing");
    case PlaybackStatus::paused:
        return QStringLiteral("Paused");
    case PlaybackStatus::stopped:
        break;
    }
    // Stopped, and any value outside the enumeration, both end here as "Stopped".
    return QStringLiteral("Stopped");
}

void MprisService::setCapabilities(bool canPlay, bool canPause) {
    // Only the flags that differ from the stored ones go into one signal: going from (false,
    // false) to (true, false) sends CanPlay alone, and an unchanged pair sends nothing.
    QVariantMap changed;
    if (canPlay != canPlay_)
        changed.insert(QStringLiteral("CanPlay"), canPlay);
    if (canPause != canPause_)
        changed.insert(QStringLiteral("CanPause"), canPause);
    canPlay_ = canPlay;
    canPause_ = canPause;
    if (!changed.isEmpty())
        emitPlayerPropertiesChanged(changed);
}

void MprisService::command(RemoteControlEvent event) {
    switch (event) {
    case RemoteControlEvent::play:
        if (!canPlay_ || status_ == PlaybackStatus::playing)
            return;
        break;
    case RemoteControlEvent::pause:
        if (!canPause_ || status_ != PlaybackStatus::playing)
            return;
        break;
    case RemoteControlEvent::togglePlayPause:
        // Toggle passes when either action is possible; stop always passes to the sink, whatever
        // the capabilities.
        if (!canPlay_ && !canPause_)
            return;
        break;
    case RemoteControlEvent::stop:
        break;
    }
    // Without a sink, a command that passed the checks is dropped.
    if (sink_)
        sink_(event);
}

void MprisService::emitPlayerPropertiesChanged(const QVariantMap& changed) {
    if (!published_)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kMprisObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The signal carries the interface name, the map of changed values and an empty list of
    // invalidated properties.
    signal << QString::fromLatin1(kMprisPlayerInterface) << changed << QStringList();
    if (!connection_.send(signal))
        platform::log("now playing: cannot send a property change (%s)",
                      qPrintable(connection_.lastError().message()));
}

} // namespace platform::media
