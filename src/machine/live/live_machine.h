// The machine between a live run's recorder and the machine it plays on:
// after each idle() the sender hears the clock (every line stamped before
// it is written by then), the stream's stop is told once on the game's own
// thread, and the process's end waits a moment for the last lines to go.
#pragma once

#include <chrono>
#include <functional>

#include "machine/live/live_sender.h"
#include "machine/replay/replay_machine.h"

namespace quelm::live {

class LiveMachine final : public PassThroughMachine {
public:
    // `stopped`: called once, from idle(), after the stream stopped.
    LiveMachine(Machine& inner, std::function<uint64_t()> now, Sender& sender,
                std::function<void()> stopped);

    void idle() override;

    // The most the end of the process waits for the last lines.
    static constexpr std::chrono::milliseconds kLastLines{2000};

protected:
    void terminate(int code) override;

private:
    Sender& sender_;
    std::function<void()> stopped_;
    bool told_ = false;
};

} // namespace quelm::live
