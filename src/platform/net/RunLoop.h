#pragma once
// A run loop for a worker thread (the engine's stream thread): sources scheduled on it are
// serviced only inside runInMode(), on that thread. One run loop per thread, made on first use.
#include <vector>

namespace platform::net {

class RunLoopSource {
public:
    virtual ~RunLoopSource() = default;
    // Called by the run loop on its thread. Performs pending work; answers true when it
    // delivered an event to its client. waitHint: longest time (s) the loop may sleep before
    // calling again, when the source has nothing ready.
    virtual bool perform(double waitHint) = 0;
    // Sleeps at most the given time or until there is work for perform(); the run loop calls it
    // when no source delivered anything.
    virtual void wait(double seconds) = 0;
};

class RunLoop {
public:
    enum class RunResult { Finished, TimedOut, HandledSource };

    static RunLoop& current();

    // Services the scheduled sources until `seconds` have passed; with
    // returnAfterSourceHandled, returns as soon as one event has been delivered. Answers
    // Finished at once when nothing is scheduled.
    RunResult runInMode(double seconds, bool returnAfterSourceHandled);

    void addSource(RunLoopSource* source);
    void removeSource(RunLoopSource* source);
    bool hasSources() const { return !sources_.empty(); }

private:
    std::vector<RunLoopSource*> sources_;
};

} // namespace platform::net
