/*
 * Answers from a test override first, then from Qt's network information backend, and from a scan
 * of the local interfaces when there is no backend or it reports Unknown.
 */
#include "platform/ui/Reachability.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

namespace platform::ui {

namespace {
// An empty outer optional means no override; an outer one holding an empty inner makes the query
// return nullopt.
std::optional<std::optional<unsigned>>& override() {
    static std::optional<std::optional<unsigned>> value;
    return value;
}

bool anyInterfaceRunning() {
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto f = i.flags();
        if (f.testFlag(QNetworkInterface::IsUp) && f.testFlag(QNetworkInterface::IsRunning) &&
            !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}
} // namespace

void setReachabilityOverride(std::optional<std::optional<unsigned>> flags) {
    override() = flags;
}

std::optional<unsigned> reachabilityFlagsForAnyAddress() {
    if (override())
        return *override();
    // The backend is loaded once per process, and a failed load is never tried again.
    static const bool backend = QNetworkInformation::loadDefaultBackend();
    QNetworkInformation* info = backend ? QNetworkInformation::instance() : nullptr;
    if (info) {
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Disconnected:
            return 0u;
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Site:
        case QNetworkInformation::Reachability::Online:
            return ReachabilityFlags::Reachable;
        case QNetworkInformation::Reachability::Unknown:
            break;
        }
    }
    // Apart from the override, the answer is only Reachable or 0.
    return anyInterfaceRunning() ? ReachabilityFlags::Reachable : 0u;
}

} // namespace platform::ui
