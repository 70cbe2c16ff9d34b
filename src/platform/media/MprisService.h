#pragma once
// One MPRIS2 media player on a D-Bus connection: the object /org/mpris/MediaPlayer2 with the
// root and the player interfaces, under the bus name org.mpris.MediaPlayer2.corvane.
//
// Threads: created, used and destroyed on the main thread (the thread of the connection's
// dispatch). Commands from the bus arrive there too and go to the command sink.
// Without a usable connection, or when the name is taken, the service logs one line and does
// nothing else; the setters keep working so callers need not care.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "platform/media/NowPlayingInfo.h"
#include "platform/media/RemoteControlEvent.h"

namespace platform::media {

inline constexpr char kMprisServiceName[] = "org.mpris.MediaPlayer2.corvane";
inline constexpr char kMprisObjectPath[] = "/org/mpris/MediaPlayer2";
inline constexpr char kMprisPlayerInterface[] = "org.mpris.MediaPlayer2.Player";

class MprisService : public QObject {
public:
    using CommandSink = std::function<void(RemoteControlEvent)>;

    MprisService(QDBusConnection connection, CommandSink sink, QObject* parent = nullptr);
    ~MprisService() override;

    // The name is owned and the object exported.
    bool isPublished() const { return published_; }

    // Publish new values; a change emits PropertiesChanged, an unchanged value emits nothing.
    void setNowPlayingInfo(const NowPlayingInfo& info);
    void setPlaybackStatus(PlaybackStatus status);

    // Read by the adaptors.
    QVariantMap metadata() const;
    QString playbackStatusText() const;
    void command(RemoteControlEvent event);

private:
    void emitPlayerPropertyChanged(const QString& property, const QVariant& value);

    QDBusConnection connection_;
    CommandSink sink_;
    bool published_ = false;
    NowPlayingInfo info_;
    PlaybackStatus status_ = PlaybackStatus::stopped;
    unsigned long long trackNumber_ = 0; // bumped with every new now-playing info
};

} // namespace platform::media
