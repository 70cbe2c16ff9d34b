/*
 * Keeps settings as text in one INI file through QSettings, with one process-wide standard
 * instance made on first use. Every getter reads through objectForKey under the instance mutex,
 * and the typed getters convert that text, answering 0, 0.0 or false when the key is missing.
 * Every setter writes text under the same mutex and syncs the file at once, so the value is in the
 * file when the call returns.
 */
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdlib>

namespace platform {

namespace {
// A non-empty CORVANE_SETTINGS_FILE names the whole file. Otherwise the file lies under
// XDG_CONFIG_HOME, or under ~/.config when that variable is unset or empty; for example,
// XDG_CONFIG_HOME=/tmp/c gives /tmp/c/corvane/corvane.conf.
std::string defaultSettingsPath() {
    if (const char* env = std::getenv("CORVANE_SETTINGS_FILE"); env && *env)
        return env;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else
        base = QDir::homePath().toStdString() + "/.config";
    return base + "/corvane/corvane.conf";
}

std::mutex gStandardMutex;
std::unique_ptr<UserDefaults> gStandard;

QString qkey(const std::string& key) { return QString::fromStdString(key); }
} // namespace

// The instance is made on first use under gStandardMutex, so two threads arriving together build
// only one.
UserDefaults& UserDefaults::standard() {
    std::lock_guard<std::mutex> lock(gStandardMutex);
    if (!gStandard)
        gStandard = std::make_unique<UserDefaults>(defaultSettingsPath());
    return *gStandard;
}

void UserDefaults::resetStandard(const std::string& filePath) {
    std::lock_guard<std::mutex> lock(gStandardMutex);
    gStandard = std::make_unique<UserDefaults>(filePath.empty() ? defaultSettingsPath() : filePath);
}

UserDefaults::UserDefaults(const std::string& filePath) {
    // Creates the file's parent directory first, so that QSettings has somewhere to write the
    // file.
    QDir().mkpath(QFileInfo(QString::fromStdString(filePath)).absolutePath());
    settings_ = std::make_unique<QSettings>(QString::fromStdString(filePath), QSettings::IniFormat);
}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::hasKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_->contains(qkey(key));
}

std::optional<std::string> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!settings_->contains(qkey(key)))
        return std::nullopt;
    return settings_->value(qkey(key)).toString().toStdString();
}

std::string UserDefaults::stringForKey(const std::string& key) const { return objectForKey(key).value_or(""); }

long long UserDefaults::integerForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v ? QString::fromStdString(*v).toLongLong() : 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v ? QString::fromStdString(*v).toDouble() : 0.0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v)
        return false;
    QString s = QString::fromStdString(*v).trimmed().toLower();
    // A number counts as true when it is nonzero. So "1" (what setBool writes) and "2" are true,
    // while "no", "0" and "1.5" (not an integer) are false.
    return s == "true" || s == "yes" || s.toLongLong() != 0;
}

void UserDefaults::setString(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_->setValue(qkey(key), QString::fromStdString(value));
    settings_->sync();
}

void UserDefaults::setInteger(const std::string& key, long long value) { setString(key, std::to_string(value)); }

void UserDefaults::setDouble(const std::string& key, double value) {
    // Seventeen significant digits let doubleForKey read any double back unchanged; for example,
    // 0.1 is written as 0.10000000000000001.
    setString(key, QString::number(value, 'g', 17).toStdString());
}

void UserDefaults::setBool(const std::string& key, bool value) { setString(key, value ? "1" : "0"); }

void UserDefaults::removeObject(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_->remove(qkey(key));
    settings_->sync();
}

void UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_->sync();
}

std::string UserDefaults::stringWithDefault(const std::string& key, const std::string& fallback,
                                            const char* environmentVariable) const {
    // A stored key wins even when its value is empty; the environment variable is consulted only
    // when the key is absent.
    if (auto v = objectForKey(key))
        return *v;
    if (environmentVariable)
        if (const char* env = std::getenv(environmentVariable); env && *env)
            return env;
    return fallback;
}

std::string UserDefaults::filePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_->fileName().toStdString();
}

} // namespace platform
