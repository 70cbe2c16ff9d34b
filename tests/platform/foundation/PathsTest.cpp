/*
 * Checks the path helpers. The documents directory lies under XDG_DATA_HOME and exists after the
 * lookup. copyFile reports a missing source with error text, leaving no target, and after a good
 * copy leaves no .part file. localizedString returns the key when it finds no translation.
 */
#include "platform/foundation/Paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(Paths, DocumentsLiveUnderXdgDataHome) {
    QTemporaryDir dir;
    setenv("XDG_DATA_HOME", dir.path().toUtf8().constData(), 1);
    std::string docs = platform::documentsDirectory();
    EXPECT_EQ(docs, dir.path().toStdString() + "/corvane/Documents");
    // The directory exists after the call, so documentsDirectory creates it when it is missing.
    EXPECT_TRUE(platform::fileExists(docs));
}

TEST(Paths, CopyFileReportsMissingSourceAndLeavesNoPartialTarget) {
    QTemporaryDir dir;
    std::string from = dir.path().toStdString() + "/a";
    std::string to = dir.path().toStdString() + "/b";
    std::string error;
    // A missing source fails with a non-empty error and leaves no target file.
    EXPECT_FALSE(platform::copyFile(from, to, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(platform::fileExists(to));
    QFile f(QString::fromStdString(from));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    EXPECT_TRUE(platform::copyFile(from, to, &error));
    EXPECT_TRUE(platform::fileExists(to));
    EXPECT_FALSE(platform::fileExists(to + ".part"));
}

TEST(Paths, LocalizedStringFallsBackToKey) {
    // The key comes back unchanged both with and without the second argument.
    EXPECT_EQ(platform::localizedString("Dismiss"), "Dismiss");
    EXPECT_EQ(platform::localizedString("File Error", "Errors"), "File Error");
}
