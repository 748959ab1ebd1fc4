#include "machine/live/live_machine.h"

namespace quelm::live {

LiveMachine::LiveMachine(Machine& inner, std::function<uint64_t()> now, Sender& sender,
                         std::function<void()> stopped)
    : PassThroughMachine(inner, std::move(now)), sender_(sender), stopped_(std::move(stopped)) {}

void LiveMachine::idle() {
    PassThroughMachine::idle();
    sender_.clock(now());
    if (!told_ && sender_.has_stopped()) {
        told_ = true;
        if (stopped_) stopped_();
    }
}

void LiveMachine::terminate(int code) {
    // The recorder above wrote the run's end before it ended the process.
    sender_.finish(kLastLines);
    PassThroughMachine::terminate(code);
}

} // namespace quelm::live
