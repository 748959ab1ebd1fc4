// quelm-sim: the whole game on the headless machine, for tests and tools.
//
//   quelm-sim [OPTIONS] [-- GAME-ARGS...]
//
// The exit status is the game's own exit code when it ended itself, 0 when
// --ticks ran out, 2 for a bad command line or an output that could not be
// written.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game.h"
#include "machine/audio/audio_render.h"
#include "machine/capture/dro.h"
#include "machine/capture/gif.h"
#include "machine/capture/wav.h"
#include "machine/headless/headless.h"
#include "machine/headless/verify.h"
#include "machine/host/host.h"
#include "machine/live/live_sender.h"
#include "machine/pc/civil_time.h"
#include "machine/replay/daily.h"
#include "machine/replay/replay_machine.h"
#include "machine/replay/replay_name.h"
#include "machine/replay/script.h"
#include "machine/replay_host/replay_file.h"

using namespace quelm;

// Turns the command line into one run of the game on a HeadlessMachine and writes the outputs
// asked for. The options are read first, and their combinations are checked once all are known.
// Then wrappers are stacked between the game and the machine (daily seed, recorder or playback),
// and the sound, picture and live outputs are hooked onto the machine's sinks and its on_tick. The
// wrappers and hooks share that one machine, whose now() is the clock for all of them. After the
// run each output is completed and its write errors gathered, because they outrank the game's own
// exit code.
static const char* const HELP =
    "Usage: quelm-sim [OPTIONS] [-- GAME-ARGS...]\n"
    "Runs QUELM on a headless machine with a virtual clock of 1024 interrupts a second.\n"
    "\n"
    "  --seed N             seed the game's random generator with N\n"
    "  --clock 'YYYY-MM-DD HH:MM:SS'\n"
    "                       the local date and time at start (default: now)\n"
    "  --program PATH       the game's own program path (default: this runner's)\n"
    "  --ticks N            stop after N clock interrupts, without the exit sequence\n"
    "  --shot TICK:FILE.png a 320x200 PNG of the screen at machine time TICK (repeatable)\n"
    "  --trace FILE         the game's events, one JSON object per line\n"
    "  --input FILE         the player's input, one event per line: TICK VERB ARGS\n"
    "                       (a regular file of at most 64 MiB and 10,000,000 events)\n"
    "                         TICK down KEY | up KEY | key KEY (down, up 20 later)\n"
    "                         TICK type TEXT (a key press every 40 interrupts)\n"
    "                         TICK mouse DX DY (mickeys)\n"
    "                         TICK press BUTTON | release BUTTON | click BUTTON\n"
    "                         TICK close (the window's close box)\n"
    "                       KEY: a-z 0-9 esc enter backspace tab space minus lshift\n"
    "                         rshift lctrl rctrl lalt up down left right home end\n"
    "                         pgup pgdn ins del f1-f12; BUTTON: left or right\n"
    "  --no-mouse           a PC without a mouse driver\n"
    "  --trace-sound        add one event per speaker and FM write to the trace\n"
    "  --audio FILE.wav     the sound as heard: 48,000 Hz, 16-bit mono\n"
    "  --dro FILE.dro       the FM card's writes as a DOSBox Raw OPL 2.0 capture\n"
    "  --gif FILE.gif       the run as an animated GIF (needs --ticks or --replay);\n"
    "                       refused before the run when it could pass 1 GiB, taken\n"
    "                       as 1 KiB times N squared for each 1/50 s of the run\n"
    "  --gif-scale N        the GIF at N times 320x200 (default 1)\n"
    "  --replay FILE        play a replay the game recorded (instead of --input and\n"
    "                       GAME-ARGS); prints the final score of each game in it\n"
    "  --record FILE        write the run's replay to FILE, as the game records its\n"
    "                       runs (not with --replay)\n"
    "  --live URL           stream the run's replay to the board at URL as it is\n"
    "                       written (a live run, which anyone may watch there); the\n"
    "                       board unreachable or refusing, the run goes on\n"
    "  --live-speed N       with --live: the run at N times the player's pace\n"
    "                       (default 1; 0: as fast as it goes)\n"
    "  --daily              the day's challenge, as quelm --daily: the game seeded\n"
    "                       from the date it starts on (not with --seed)\n"
    "  --verify             with --replay: exit 0 when the games end as the replay's\n"
    "                       file name and score tables claim, 1 when they do not\n"
    "  --help               this text\n"
    "  --version            the version line\n"
    "\n"
    "GAME-ARGS are the game's own options; the game's console output goes to\n"
    "standard output. Exit status: the game's exit code, 0 when --ticks ran out,\n"
    "2 for a bad command line or an output that could not be written.\n";

// A message on standard error; what came from outside (file names, values,
// script text) may hold any byte, so those that are not printable are shown
// as \xNN.
static void say(const std::string& what) {
    // The text goes in as an argument and not as the format, so a % in a file name is printed as
    // it stands.
    std::fprintf(stderr, "quelm-sim: %s\n", host::printable(what).c_str());
}

// Ends the process at once through std::exit, so callers need no error path after it. Local
// objects of main are not destroyed on this way out; stdio still flushes and closes its open
// streams.
[[noreturn]] static void bad(const std::string& what) {
    say(what);
    std::fputs("(try quelm-sim --help)\n", stderr);
    std::exit(2);
}

// Reads a decimal number no larger than `most`, or ends the program through bad(). Callers that
// narrow the result pass the bound of the smaller type: --seed passes UINT32_MAX, so 4294967296 is
// refused and does not become seed 0.
static uint64_t number(const char* opt, const char* text, uint64_t most = UINT64_MAX) {
    char* end = nullptr;
    // strtoull reports overflow only through errno, and does not clear it on success, so an older
    // error must be wiped first.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // Empty text, trailing characters ("12x") and overflow are refused. A minus as first character
    // needs its own test because strtoull accepts it and wraps the value: "-1" would read as the
    // largest number.
    if (!text[0] || *end || errno || text[0] == '-')
        bad(std::string(opt) + ": not a number: " + text);
    if (v > most) bad(std::string(opt) + ": more than " + std::to_string(most) + ": " + text);
    return v;
}

// --clock's date and time; anything else makes the command line a bad one.
static LocalTime parse_clock(const char* text) {
    const std::optional<LocalTime> t = parse_pc_clock(text);
    if (!t)
        bad(std::string("--clock: not a date and time 'YYYY-MM-DD HH:MM:SS' from 1980 to 2099: ") +
            text);
    return *t;
}

// Bounds of --input: what a script may cost before the game starts.
constexpr size_t INPUT_MAX_BYTES = size_t{64} << 20;

// The replay, to be played on `m` up to where the recorded run got; exits
// with status 2 when the file is not one. A cut one is played as far as it
// goes, and said so.
static std::unique_ptr<PlaybackMachine> load_replay(HeadlessMachine& m, const char* file) {
    replay::Parsed p = replay::load(file);
    if (!p.ok()) {
        say(p.message(file));
        std::exit(2);
    }
    // A cut replay is only a warning here; the part that was read is still played.
    if (p.cut_line) say(p.cut_message(file));
    // The limit is only ever lowered. With --ticks 5000 and a replay that plays until 8000 the run
    // stops at 5000; with --ticks 9000 it stops at 8000. This must come before p.replay is moved
    // away below.
    m.tick_limit = std::min(m.tick_limit, p.replay.play_until());
    return std::make_unique<PlaybackMachine>(
        m, [&m] { return m.now(); }, std::move(p.replay));
}

// Each game's final score; with `verify`, whether the run went as recorded
// and claimed, in the words the board gives.
static int replay_report(const PlaybackMachine& pb, const char* file, bool verify, int code) {
    for (size_t i = 0; i < pb.game_scores().size(); i++)
        std::printf("game %zu: score %u\n", i + 1, pb.game_scores()[i]);
    // The scores are flushed before anything goes to standard error, so they stay ahead of the
    // verdict when both streams share one destination.
    std::fflush(stdout);
    // Without --verify the game's exit code passes through. With it, the code is dropped and the
    // verdict alone decides: 1 if judge() lists anything wrong, otherwise 0.
    if (!verify) return code;
    const std::vector<std::string> wrong = verify::judge(pb, file);
    for (const std::string& w : wrong) say(std::string(file) + ": " + w);
    if (!wrong.empty()) return 1;
    say(std::string(file) + ": verified");
    return 0;
}

int main(int argc, char** argv) {
    // Declared first so that it is destroyed last: the wrappers and lambdas below hold references
    // to it.
    auto machine = std::make_unique<HeadlessMachine>();
    HeadlessMachine& m = *machine;
    m.console_out = stdout;
    std::FILE* trace = nullptr;
    const char* trace_file = nullptr;
    // Element 0 stands for the program name, as in argv. Later code counts on it: a size above 1
    // means that GAME-ARGS were given, and the recorder's list starts at begin() + 1.
    std::vector<const char*> game_args{"quelm"};
    std::unique_ptr<script::Player> player;
    const char* audio_file = nullptr;
    const char* dro_file = nullptr;
    const char* replay_file = nullptr;
    const char* record_file = nullptr;
    bool verify = false;
    bool daily = false;
    const char* gif_file = nullptr;
    unsigned gif_scale = 1;
    const char* live_url = nullptr;
    uint64_t live_speed = 1;

    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // Takes the next word as the option's value and moves i past it, so the loop does not read
        // it as an option. The word is taken whatever it looks like, even if it starts with "--".
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) bad(a + " needs a value");
            return argv[++i];
        };
        if (a == "--") {
            // Everything after "--" goes to the game unread, including words that are also options
            // of this program.
            for (i++; i < argc; i++) game_args.push_back(argv[i]);
            break;
        } else if (a == "--help") {
            std::fputs(HELP, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("quelm-sim %s\n", VERSION);
            return 0;
        } else if (a == "--seed") {
            // A separate flag marks the seed as given, so that 0 can be a seed like any other.
            m.have_seed = true;
            m.seed = static_cast<uint32_t>(number("--seed", value(), UINT32_MAX));
        } else if (a == "--clock") {
            m.start_time = parse_clock(value());
        } else if (a == "--program") {
            m.program = value();
        } else if (a == "--ticks") {
            m.tick_limit = number("--ticks", value());
        } else if (a == "--shot") {
            const std::string v = value();
            const size_t colon = v.find(':');
            // The split is at the first colon, so the file name may hold more of them:
            // "100:a:b.png" is tick 100 and file "a:b.png". A missing file name is caught here, a
            // missing tick by number(), which refuses empty text.
            if (colon == std::string::npos || colon + 1 == v.size())
                bad("--shot: expected TICK:FILE.png, got " + v);
            // Each tick keeps a list, so several shots may name the same one.
            m.shots[number("--shot", v.substr(0, colon).c_str())].push_back(v.substr(colon + 1));
        } else if (a == "--trace") {
            const char* file = value();
            trace_file = file;
            trace = std::fopen(file, "w");
            if (!trace)
                bad(std::string("--trace: cannot write ") + file + ": " + std::strerror(errno));
            m.trace_out = trace;
        } else if (a == "--no-mouse") {
            m.mouse_present = false;
        } else if (a == "--input") {
            const char* file = value();
            std::string text, why;
            if (!host::read_whole_file(file, INPUT_MAX_BYTES, text, why))
                bad(std::string("--input: cannot read ") + file + ": " + why);
            script::Script sc = script::parse(text);
            if (!sc.ok()) {
                // Points at the script's own line, in the form file:line: error, and leaves out
                // the --help hint because the command line itself was in order.
                say(std::string(file) + ":" + std::to_string(sc.error_line) + ": " + sc.error);
                return 2;
            }
            player = std::make_unique<script::Player>(std::move(sc.events));
            m.play(*player);
        } else if (a == "--replay") {
            replay_file = value();
        } else if (a == "--record") {
            record_file = value();
        } else if (a == "--daily") {
            daily = true;
        } else if (a == "--verify") {
            verify = true;
        } else if (a == "--gif") {
            gif_file = value();
        } else if (a == "--gif-scale") {
            const uint64_t n = number("--gif-scale", value());
            // Checked while still 64 bits wide: narrowed first, 4294967297 would become 1 and
            // pass.
            if (n < 1 || n > 16) bad("--gif-scale: a whole number from 1 to 16");
            gif_scale = static_cast<unsigned>(n);
        } else if (a == "--trace-sound") {
            m.trace_sound = true;
        } else if (a == "--audio") {
            audio_file = value();
        } else if (a == "--dro") {
            dro_file = value();
        } else if (a == "--live") {
            live_url = value();
            if (const std::string wrong = live::url_wrong(live_url); !wrong.empty())
                bad("--live: " + wrong);
        } else if (a == "--live-speed") {
            live_speed = number("--live-speed", value());
        } else {
            bad("unknown option " + a);
        }
    }

    // These combination checks wait until the loop is done, so the order of the options does not
    // matter.
    if (m.trace_sound && !trace) bad("--trace-sound needs --trace FILE");
    // The day's challenge, as the real game's --daily plays it: seeded from
    // the date the game starts on.
    std::unique_ptr<DailyMachine> daily_machine;
    if (daily) {
        if (m.have_seed) bad("--daily seeds the game from the date: not with --seed");
        if (replay_file) bad("--daily plays a new run; a replay keeps its own seed");
        // Takes m.start_time, so it must come after the loop, where --clock may have set it.
        daily_machine = std::make_unique<DailyMachine>(
            m, [&m] { return m.now(); }, m.start_time);
    }
    // The machine that a recorder or the game is put on. The cast gives both arms of the
    // conditional one type, the common base.
    Machine& plays_on = daily_machine ? static_cast<Machine&>(*daily_machine) : m;
    if (verify && !replay_file) bad("--verify needs --replay FILE");
    std::unique_ptr<PlaybackMachine> playback;
    if (replay_file) {
        if (player || game_args.size() > 1)
            bad("--replay plays the recorded input and arguments: no --input or GAME-ARGS");
        // Also lowers m.tick_limit to the replay's end, which is why --gif can do without --ticks
        // and why its size check comes later.
        playback = load_replay(m, replay_file);
        // What cannot hold is refused before anything is played.
        if (const auto refused =
                verify ? verify::before_play(playback->replay(), replay_file) : std::nullopt) {
            say(std::string(replay_file) + ": " + refused->reason);
            return 1;
        }
        // Back to the program name alone, then the recorded arguments. Only pointers are stored,
        // so the replay's strings must stay alive and unchanged until the game has run.
        game_args.resize(1);
        for (const std::string& arg : playback->replay().args) game_args.push_back(arg.c_str());
    }

    // How long the run can go is known now: a GIF that could grow past its
    // bound is refused before any output is made.
    if (gif_file) {
        // UINT64_MAX means that neither --ticks nor a replay has set an end, so no size could be
        // worked out.
        if (m.tick_limit == UINT64_MAX)
            bad("--gif needs --ticks N or --replay FILE: a run to its end");
        // By the rate in the help text, ten seconds at scale 2 count as 500 steps of 4 KiB, or
        // 2,000 KiB.
        const uint64_t could = GifWriter::size_bound(m.tick_limit, gif_scale);
        if (could > GIF_MAX_BYTES)
            bad("--gif: the GIF of a run of " + replay::grouped(m.tick_limit) +
                " interrupts at scale " + std::to_string(gif_scale) + " could reach " +
                replay::grouped(could) + " bytes, past the bound of " +
                replay::grouped(GIF_MAX_BYTES) +
                " (1 GiB): fewer --ticks or a smaller --gif-scale");
    }

    // The recorder stands between the game and the machine, as in the real
    // game; its file is opened anew, as the game never writes into another run's.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> record(nullptr, std::fclose);
    std::unique_ptr<RecordingMachine> recorder;
    // A recorder and a playback never exist together: this check and the one for --record see to
    // it, and the choice of `through` below relies on that.
    if (replay_file && live_url) bad("--live streams a new run; --replay plays one: not both");
    if (record_file) {
        if (replay_file) bad("--record makes a replay; --replay plays one: not both");
        record.reset(std::fopen(record_file, "w"));
        if (!record)
            bad(std::string("--record: cannot write ") + record_file + ": " + std::strerror(errno));
    }
    // --live needs the recorder even without --record. Its sink then discards the lines and
    // reports success, and they reach the board through the tee set further down.
    if (record_file || live_url)
        recorder = std::make_unique<RecordingMachine>(
            plays_on, [&m] { return m.now(); },
            record ? replay::file_sink(record.get())
                   : replay::LineSink([](std::string_view) { return true; }),
            std::vector<std::string>(game_args.begin() + 1, game_args.end()),
            daily_machine ? daily_machine->day() : std::string());

    WavWriter wav;
    std::unique_ptr<AudioRenderer> audio;
    if (audio_file) {
        // Opened before the run, so a path that cannot be written ends the program before the game
        // starts.
        if (!wav.open(audio_file, AudioRenderer::kRate, 1))
            bad(std::string("--audio: cannot write ") + audio_file + ": " + std::strerror(errno));
        audio = std::make_unique<AudioRenderer>(
            [&wav](const int16_t* s, size_t n) { wav.write(s, n); });
        m.sound_sinks.push_back(audio.get());
    }
    DroWriter dro;
    // Only collects during the run; the file name is not used until save() at the end.
    if (dro_file) m.sound_sinks.push_back(&dro);
    GifWriter gif;
    if (gif_file) {
        // on_tick holds a single handler, so the earlier one is moved into the new lambda and
        // called first. Assigning without that would silently drop it. The live stream below
        // chains itself on in the same way.
        if (!gif.open(gif_file, gif_scale)) bad("--gif: " + gif.error);
        // The screen as each interrupt finds it: the picture --shot takes then.
        m.on_tick = [&gif, &m, before = std::move(m.on_tick)](uint64_t t) {
            if (before) before(t);
            gif.frame(t, m.screen(), m.palette());
        };
    }

    // A live run: the recorder's lines to the board as they are written,
    // the clock after them; at the player's pace unless asked otherwise.
    std::unique_ptr<live::Sender> sender;
    if (live_url) {
        sender = std::make_unique<live::Sender>(live_url);
        sender->on_stop = [](const std::string& why) { say("--live: the stream stopped: " + why); };
        // Returns true whatever becomes of the lines, so trouble with the stream is not passed to
        // the recorder as a failed write; on_stop reports it instead.
        recorder->tee([s = sender.get()](std::string_view lines) {
            s->lines(lines);
            return true;
        });
        // The steady clock is not moved by changes to the system's time, so the pace holds through
        // them.
        const auto start = std::chrono::steady_clock::now();
        m.on_tick = [s = sender.get(), start, live_speed,
                     before = std::move(m.on_tick)](uint64_t t) {
            if (before) before(t);
            s->clock(t);
            // Sleeps every 16 interrupts, until a moment counted from the start, so delays do not
            // add up and a run that has fallen behind catches up without sleeping. At speed 1, t =
            // 1024 is due after 1,000,000 microseconds; at speed 2, after 500,000. Speed 0 fails
            // the first test, which also keeps it out of the division.
            if (live_speed && t % 16 == 0)
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds(t * 1000000 / 1024 / live_speed));
        };
    }

    // Every output asked for that could not be written is said, and makes
    // the run a failure whatever the game did.
    bool outputs_ok = true;
    // An err of 0 means that no cause is known, and the message then ends at the file name. It
    // returns normally, so the remaining outputs are still finished and reported.
    auto failed = [&](const char* opt, const std::string& file, int err) {
        say(std::string(opt) + ": cannot write " + file +
            (err ? ": " + std::string(std::strerror(err)) : ""));
        outputs_ok = false;
    };

    int code = 0;
    // The full stack for a new run is game, recorder, daily machine, headless machine; for a
    // replay it is game, playback, headless machine.
    Machine& through = playback   ? static_cast<Machine&>(*playback)
                       : recorder ? static_cast<Machine&>(*recorder)
                                  : plays_on;
    auto game = std::make_unique<Game>(through);
    verify::run(*game, m, game_args, code);
    // What is left of a live run goes, a few seconds at most.
    if (sender) sender->finish(std::chrono::seconds(5));
    if (recorder && record) {
        // Flushed before write_error() is read, so a failure on the last lines is counted too.
        recorder->flush();
        const int err = recorder->write_error();
        errno = 0;
        // release() gives up ownership, so the smart pointer does not close the file a second
        // time. fclose is checked because buffered data may fail only there. An earlier write
        // error is preferred to errno as the cause.
        if (std::fclose(record.release()) != 0 || err)
            failed("--record", record_file, err ? err : errno);
    }
    if (trace) {
        errno = 0;
        // ferror catches writes that failed during the run, even when this last flush succeeds.
        bool written = std::fflush(trace) == 0 && !std::ferror(trace);
        const int err = errno;
        // fclose stands on the left of && so that it runs even when an earlier write failed.
        written = std::fclose(trace) == 0 && written;
        if (!written) failed("--trace", trace_file, err ? err : errno);
    }
    for (const auto& file : m.failed_shots) failed("--shot", file, 0);
    std::fflush(stdout);
    if (audio) {
        // Completed up to the final machine time, and before wav.close(), so that samples handed
        // over now still find the file open.
        audio->finish(m.now());
        errno = 0;
        if (!wav.close()) failed("--audio", audio_file, errno);
    }
    errno = 0;
    if (dro_file && !dro.save(dro_file, m.now())) failed("--dro", dro_file, errno);
    if (gif_file && !gif.finish(m.now())) {
        say(std::string("--gif: cannot write ") + gif_file + ": " + gif.error);
        outputs_ok = false;
    }
    // A failed output comes before everything else: even a replay that would verify gives 2, and
    // its scores are not printed.
    if (!outputs_ok) return 2;
    if (playback) return replay_report(*playback, replay_file, verify, code);
    return code;
}
