// A replay's viewer, as quelm-replay and the page both show one: its keys and
// the line that says where it is. The keys are the viewer's own: read from
// the machine's int9 bytes, they never reach the game.
#pragma once

#include <cstdint>
#include <string>

namespace quelm::replay {

// Space holds the viewer still and lets it go; the right arrow, while held,
// plays it VIEWER_FAST times as fast; Esc ends it.
constexpr unsigned VIEWER_FAST = 4;

// The viewer's keys from the keyboard's set-1 bytes, one at a time.
class ViewerKeys {
public:
    enum Key { None, Pause, Speed, End };
    // What the byte asks of the viewer: Pause each time Space goes down, Speed
    // each time the right arrow goes down (its repeats too) or up, End for
    // Esc. paused() and fast() then say how the viewer is to stand.
    Key scan(uint8_t byte);
    bool paused() const { return paused_; }
    bool fast() const { return fast_; }
    unsigned speed() const { return fast_ ? VIEWER_FAST : 1; }

private:
    bool prefix_ = false; // the last byte was E0: the cursor block's
    bool paused_ = false, fast_ = false;
};

// Where the viewer is in a replay of `length` ticks, as it shows it:
// "m:ss / m:ss".
std::string viewer_position(uint64_t at, uint64_t length);
// The viewer's line at the foot of the picture: "NAME  m:ss / m:ss", with
// "  (paused)" while held or "  x4" while fast.
std::string viewer_line(const std::string& name, uint64_t at, uint64_t length, bool paused,
                        bool fast);

} // namespace quelm::replay
