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
    // Which of Play and Pause can act now (CanPlay, CanPause); false until told otherwise.
    void setCapabilities(bool canPlay, bool canPause);

    // Read by the adaptors.
    QVariantMap metadata() const;
    QString playbackStatusText() const;
    bool canPlay() const { return canPlay_; }
    bool canPause() const { return canPause_; }
    // A command from the bus. Play while playing and Pause while not playing say nothing new
    // and are dropped (a toggle would undo them), and so is a command that cannot act now.
    void command(RemoteControlEvent event);

private:
    void emitPlayerPropertiesChanged(const QVariantMap& changed);
    void emitPlayerPropertyChanged(const QString& property, const QVariant& value) {
        emitPlayerPropertiesChanged({{property, value}});
    }

    QDBusConnection connection_;
    CommandSink sink_;
    bool published_ = false;
    NowPlayingInfo info_;
    PlaybackStatus status_ = PlaybackStatus::stopped;
    bool canPlay_ = false;
    bool canPause_ = false;
    unsigned long long trackNumber_ = 0; // bumped with every new now-playing info
};

} // namespace platform::media
