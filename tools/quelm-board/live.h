// Live runs: a game in progress streams its replay's lines to the board as
// its recorder writes them, the board plays them as they come on a playback
// machine of the run's own, and relays them to whoever watches. Nothing
// here is stored: a live run lasts as long as its stream, and its end is no
// submission (the player sends a run to the board by a click or command of
// their own). Nothing here knows of HTTP but the status a refusal is
// answered with; live_routes() (live_http.cpp) puts it on the server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

#include "board.h"
#include "intake.h"

namespace quelm::board {

// How a live run ended.
struct LiveEnd {
    enum How { GameOver, Quit, Lost, Refused };
    How how = Lost;
    uint16_t round = 0;
    uint32_t score = 0; // the last game's, for GameOver and Quit
    std::string reason; // why, for Lost and Refused
};
const char* how_text(LiveEnd::How how); // "game over", "quit", "lost", "refused"

// A live run as the list shows it.
struct LiveState {
    std::string id;
    uint16_t round = 0;   // 0: the title
    uint32_t score = 0;   // of the game being played, or the last one
    uint64_t through = 0; // the machine time the run has been played to
    std::string since;    // when it was opened, as utc_now() writes it
    size_t viewers = 0;
};

// What a viewer is sent next: the header once, then the lines from where it
// got to, how far the player's clock has gone, and the end once there is one.
struct LiveChunk {
    std::string header; // empty but for the first
    std::string lines;  // the input lines from `from`, whole
    size_t next = 0;    // the index after them
    uint64_t through = 0;
    std::optional<LiveEnd> end;
};

class LiveRun;
class Live;
class LiveShare;

// The live routes of the board's interface (openapi.json) on its server.
void live_routes(httplib::Server& http, Live& live);
// The board page's "live now": the runs in progress, each with a link to
// watch it on the page under /play/ when the board serves one (`watch`);
// "" when none is.
std::string live_now_html(Live& live, bool watch);

class Live {
public:
    explicit Live(const Config& c);
    ~Live(); // stop(), then every run's thread joined
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;

    struct Opened {
        std::optional<Refused> refused;
        std::string id, token;
    };
    // A live run from `address`, its replay's header (up to its input line).
    // The token is the sender's alone: the board keeps only its hash.
    Opened open(const std::string& address, std::string_view header);

    struct Fed {
        std::optional<Refused> refused; // the batch, which ended the run
        bool gone = false;              // the run had ended before it
        LiveState state;
        std::optional<LiveEnd> end;
    };
    // Whole lines of the run's input, and, when the sender knows it, the
    // machine time before which it has sent every line (`through`): what
    // lets the board play on through a stretch without input. Answered once
    // the run's machine has played them, or a second has passed.
    Fed feed(const std::string& id, std::string_view token, std::string_view lines,
             std::optional<uint64_t> through);

    // The runs in progress, oldest first.
    std::vector<LiveState> list();

    // A run to watch (in progress, or ended a little while ago); null when none.
    std::shared_ptr<LiveRun> find(const std::string& id);

    // Every run ends ("lost": the board stopped) and every viewer is let go.
    void stop();

private:
    // Ended runs kept a while for the viewers and senders that come late,
    // then forgotten.
    void sweep();
    // What a run played on another front end did since its mirror here
    // last looked (every mirror's, for "").
    void refresh(const std::string& id);

    const Config& config_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<LiveRun>> runs_;
    bool stopped_ = false;
    std::unique_ptr<LiveShare> share_; // on a PostgreSQL board
    std::chrono::steady_clock::time_point shared_sweep_{};
};

// One live run: its stream as far as it came, the machine playing it (on a
// thread of its own), and what the viewers wait on.
class LiveRun {
public:
    // What the front end that plays a run tells the others (LiveShare).
    struct Hooks {
        std::function<void(uint64_t seq, const std::string& lines, uint64_t through, uint16_t round,
                           uint32_t score)>
            batch;
        std::function<void(const LiveEnd&)> ended;
        std::function<void(int by)> viewers;
    };
    // A run played here, from the sender's header.
    LiveRun(std::string id, std::string address, std::string token_hash, std::string header,
            const Config& c, Hooks hooks = {});
    // The mirror of a run played on another front end: its batches come by
    // mirror(), as that one wrote them.
    LiveRun(std::string id, std::string header, const Config& c, Hooks hooks);
    bool is_mirror() const { return mirror_; }
    // Batches of the run after the last one taken (older ones are passed
    // over), and its end once it has one.
    void mirror(const std::vector<std::pair<uint64_t, std::pair<std::string, uint64_t>>>& batches,
                const std::optional<LiveEnd>& end);
    uint64_t seq();
    // A mirror whose run's front end has said nothing for the silence is
    // lost (that front end went away); nothing for a run played here.
    void expire();
    ~LiveRun();

    const std::string& id() const { return id_; }
    const std::string& address() const { return address_; }
    bool token_is(std::string_view token) const;

    // What comes after line `from` for a viewer who was told the player's
    // clock had gone `through`: at once when there is something new, else
    // after `wait` at most (nothing new in it).
    LiveChunk next(size_t from, bool header, uint64_t through, std::chrono::milliseconds wait);
    // A viewer came or went.
    void watched(int by);

    LiveState state();
    std::optional<LiveEnd> end();
    // When it ended (steady clock), for the sweep.
    std::optional<std::chrono::steady_clock::time_point> ended_at();

    // A batch from the sender (Live::feed); the refusal of the batch itself.
    std::optional<Refused> take(std::string_view lines, std::optional<uint64_t> through);
    // Waits, at most `wait`, until the machine has played what was taken.
    void settle(std::chrono::milliseconds wait);
    // The run ends now as `e`, unless it had ended.
    void finish(LiveEnd e);

private:
    void play(); // the thread: the game on its playback machine
    struct Gate; // what the playing thread waits at
    friend struct Gate;

    const std::string id_, address_, token_hash_, header_;
    const Config& config_;
    const std::string since_;
    const bool mirror_ = false;
    const Hooks hooks_;
    uint64_t seq_ = 0; // batches played (or mirrored) and relayed

    std::mutex mutex_;
    std::condition_variable changed_; // for the viewers, the sender and the player
    // The sender's side, not yet played.
    std::string pending_;
    std::optional<uint64_t> pending_through_;
    size_t bytes_ = 0; // of the stream so far, header and all
    double tokens_;    // lines that may come now (a bucket of lines a second)
    std::chrono::steady_clock::time_point tokens_at_, fed_at_;
    uint64_t taken_ = 0, played_ = 0; // batches taken and played
    // The played side, for the viewers.
    // The input lines relayed so far, whole, and where each begins: a
    // replay's bound of them costs its bytes and four more a line.
    std::string text_;
    std::vector<uint32_t> starts_;
    void append(std::string_view whole); // under the lock
    uint64_t through_ = 0;
    uint16_t round_ = 0;
    uint32_t score_ = 0;
    size_t viewers_ = 0;
    std::optional<LiveEnd> end_;
    std::optional<std::chrono::steady_clock::time_point> ended_at_;
    std::thread player_;
};

} // namespace quelm::board
