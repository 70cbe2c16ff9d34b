/*
 * Settings written through one UserDefaults object are read back, with their types, by a new
 * object on the same file, even though the path runs through a sub-directory the test never
 * creates. stringWithDefault takes a stored setting first, then the named environment variable,
 * then the built-in value.
 */
#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(UserDefaults, TypedValuesPersistAcrossInstances) {
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/sub/corvane.conf";
    {
        platform::UserDefaults d(path);
        EXPECT_FALSE(d.hasKey("swapMenu"));
        EXPECT_EQ(d.stringForKey("swapMenu"), "");
        EXPECT_EQ(d.integerForKey("swapMenu"), 0);
        d.setString("cityOrCounty", "county");
        d.setInteger("count", 42);
        d.setBool("flag", true);
        d.setDouble("lat", 37.5);
    }
    // A second object on the same path, made after the first was destroyed at the closing brace
    // above.
    platform::UserDefaults d(path);
    EXPECT_EQ(d.stringForKey("cityOrCounty"), "county");
    EXPECT_EQ(d.integerForKey("count"), 42);
    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_DOUBLE_EQ(d.doubleForKey("lat"), 37.5);
    d.removeObject("count");
    EXPECT_FALSE(d.hasKey("count"));
}

TEST(UserDefaults, DefaultsComeFromSettingThenEnvironmentThenBuiltIn) {
    QTemporaryDir dir;
    platform::UserDefaults d(dir.path().toStdString() + "/c.conf");
    // Cleared first so that a value already in the test's environment cannot hide the built-in
    // case.
    unsetenv("CORVANE_TEST_HOST");
    EXPECT_EQ(d.stringWithDefault("host", "built-in", "CORVANE_TEST_HOST"), "built-in");
    setenv("CORVANE_TEST_HOST", "from-env", 1);
    EXPECT_EQ(d.stringWithDefault("host", "built-in", "CORVANE_TEST_HOST"), "from-env");
    d.setString("host", "from-setting");
    EXPECT_EQ(d.stringWithDefault("host", "built-in", "CORVANE_TEST_HOST"), "from-setting");
    unsetenv("CORVANE_TEST_HOST");
}
