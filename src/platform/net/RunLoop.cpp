#include "platform/net/RunLoop.h"

#include <algorithm>
#include <chrono>

namespace platform::net {

namespace {

using Clock = std::chrono::steady_clock;

// Longest sleep in one source's wait() when several sources share the loop, so that none of
// them goes unserviced for long while another one sleeps.
constexpr double kSharedWaitSlice = 0.01;

} // namespace

RunLoop& RunLoop::current() {
    thread_local RunLoop loop;
    return loop;
}

void RunLoop::addSource(RunLoopSource* source) {
    if (source == nullptr || std::find(sources_.begin(), sources_.end(), source) != sources_.end()) {
        return;
    }
    sources_.push_back(source);
}

void RunLoop::removeSource(RunLoopSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

RunLoop::RunResult RunLoop::runInMode(double seconds, bool returnAfterSourceHandled) {
    if (sources_.empty()) {
        return RunResult::Finished;
    }
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, seconds)));
    auto remaining = [&deadline] {
        return std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count());
    };
    for (;;) {
        bool handled = false;
        // A client callback may unschedule or destroy any source, so work on a snapshot and
        // call only those that are still scheduled.
        const std::vector<RunLoopSource*> snapshot = sources_;
        for (RunLoopSource* source : snapshot) {
            if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) {
                continue;
            }
            if (source->perform(remaining())) {
                handled = true;
                if (returnAfterSourceHandled) {
                    return RunResult::HandledSource;
                }
            }
        }
        if (sources_.empty()) {
            return RunResult::Finished;
        }
        const double left = remaining();
        if (left <= 0.0) {
            return RunResult::TimedOut;
        }
        if (!handled) {
            if (sources_.size() == 1) {
                sources_.front()->wait(left);
            } else {
                const double slice = std::min(left, kSharedWaitSlice);
                const std::vector<RunLoopSource*> sleepers = sources_;
                for (RunLoopSource* source : sleepers) {
                    if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) {
                        source->wait(slice / static_cast<double>(sleepers.size()));
                    }
                }
            }
        }
    }
}

} // namespace platform::net
