#pragma once
// Persistent small settings ("user defaults") over QSettings, in an INI file.
//
// The file is $XDG_CONFIG_HOME/corvane/corvane.conf (default ~/.config/corvane/corvane.conf),
// or the file named by the environment variable CORVANE_SETTINGS_FILE. Every member is
// thread-safe. Values are stored as text; the typed getters convert, answering 0 / false /
// the empty text for a missing key.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QSettings;

namespace platform {

class UserDefaults {
public:
    static UserDefaults& standard();
    // Points the standard defaults at another file (tests); the empty text goes back to the default.
    static void resetStandard(const std::string& filePath = {});

    explicit UserDefaults(const std::string& filePath);
    ~UserDefaults();

    bool hasKey(const std::string& key) const;
    std::optional<std::string> objectForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;
    long long integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;

    void setString(const std::string& key, const std::string& value);
    void setInteger(const std::string& key, long long value);
    void setDouble(const std::string& key, double value);
    void setBool(const std::string& key, bool value);
    void removeObject(const std::string& key);
    void synchronize();

    // A setting with a built-in default: the stored value when the key has one, else the
    // environment variable (when named and set), else the default.
    std::string stringWithDefault(const std::string& key, const std::string& fallback,
                                  const char* environmentVariable = nullptr) const;

    std::string filePath() const;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace platform
