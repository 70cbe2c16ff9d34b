// A worker thread's first https request, then the end of the process: OpenSSL's process-wide
// clean-up must not run at exit while that worker still tears down its own OpenSSL state (a
// known OpenSSL race: the clean-up frees every thread's handler list without a lock). The child
// program holds the worker's end back until the clean-up has begun, so the two always meet.
#include "support/fixture/FixtureServer.h"
#include "support/fixture/Handlers.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace {

struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    bool crashed = false;
    std::string output;
};

ChildRun runChild(const std::string& url, const std::string& caFile) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVANE_EXTRA_CA_FILE", QString::fromStdString(caFile));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(TLS_EXIT_CHILD, {QString::fromStdString(url)});
    ChildRun run;
    if (!child.waitForStarted(60000))
        return run;
    run.finished = child.waitForFinished(120000);
    run.crashed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    run.output = child.readAll().toStdString();
    return run;
}

} // namespace

TEST(TlsExitTest, WorkersFirstHttpsRequestThenExitEndsCleanly) {
    fixture::FixtureServer::Options options;
    options.https = true;
    fixture::FixtureServer server(options);
    server.route("/hello", fixture::staticContent(200, {{"Content-Type", "text/plain"}}, "hello"));
    ASSERT_TRUE(server.start()) << server.error();
    for (int run = 0; run < 5; ++run) {
        const ChildRun result = runChild(server.url("/hello"), server.certificatePath());
        ASSERT_TRUE(result.finished) << "run " << run << ": the program did not end";
        EXPECT_FALSE(result.crashed) << "run " << run << ": " << result.output;
        EXPECT_EQ(result.exitCode, 0) << "run " << run << ": " << result.output;
        EXPECT_EQ(result.output.find("OpenSSL cleaned up at exit"), std::string::npos)
            << "run " << run << ": OpenSSL's clean-up ran at exit while a worker was still ending";
    }
}
