#pragma once
// org.mpris.MediaPlayer2: who the player is. Corvane cannot be raised or quit from outside and
// has no track list. Main thread; owned by its MprisService (Qt parent).
#include <QDBusAbstractAdaptor>
#include <QStringList>

namespace platform::media {

class MprisService;

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService* service);

    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Corvane"); }
    QString desktopEntry() const { return QStringLiteral("corvane"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    // Both are refused by CanRaise and CanQuit; they do nothing.
    void Raise() {}
    void Quit() {}
};

} // namespace platform::media
