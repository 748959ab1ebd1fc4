// What the page gives the browser machine: the functions of its emscripten
// library files (web_page.js and the files of each job beside it).
#pragma once

#include <cstdint>

// The kinds of event the page hands the machine and the game's states the
// machine tells the page, listed once: the enums below and the names the
// page goes by (QUELM.kind.KEY_DOWN, QUELM.state.PAUSED, and the state's
// name in small letters as the page's data-game) are both made from them.
//   KEY_DOWN: v: a repeat, the typed code point or 0, caps lock, num lock,
//             AltGraph (the key is the layout's AltGr, or AltGr is held)
//   MOTION: v: dx, dy in the canvas's pixels; BUTTON_*: v: 1 left, 2 right
//   FOCUS: v: 1 active (visible and focused), 0 not
//   AIM: v: x, y in the canvas's pixels, 1 while a finger points there (0 lifted)
//   TOUCHED: the player touched the screen: the touch controls are on show
//   PAD_BUTTON: v: a gamepad's button by the standard mapping's index, 1 down
//   PAD_AXIS: v: the left stick's axis (0 across, 1 down), -32767..32767
//   PAD_GONE: a gamepad was unplugged
// clang-format off
#define QUELM_EVENT_KINDS(X) \
    X(KEY_DOWN, 1) X(KEY_UP, 2) X(MOTION, 3) X(BUTTON_DOWN, 4) X(BUTTON_UP, 5) X(FOCUS, 6) \
    X(AIM, 7) X(TOUCHED, 8) X(PAD_BUTTON, 9) X(PAD_AXIS, 10) X(PAD_GONE, 11)
// clang-format on
// OVER: the game over (the hall of fame may ask for initials).
#define QUELM_GAME_STATES(X) X(TITLE, 0) X(PLAY, 1) X(PAUSED, 2) X(OVER, 3)

#define QUELM_ENUM_ITEM(name, value) QUELM_##name = value,
#define QUELM_STATE_ITEM(name, value) QUELM_STATE_##name = value,
#define QUELM_NAME_ITEM(name, value) #name "=" #value " "
enum QuelmEvent { QUELM_EVENT_KINDS(QUELM_ENUM_ITEM) };
enum QuelmGameState { QUELM_GAME_STATES(QUELM_STATE_ITEM) };

extern "C" {

// Sets up the page: the canvas, the listeners, the sound on the first
// gesture; `kinds` and `states` name the numbers above ("KEY_DOWN=1 ...").
void quelm_init_page(const char* kinds, const char* states);
inline void quelm_init() {
    quelm_init_page(QUELM_EVENT_KINDS(QUELM_NAME_ITEM), QUELM_GAME_STATES(QUELM_NAME_ITEM));
}
// A query parameter of the page's address as a number; `otherwise` without it.
double quelm_param_number(const char* name, double otherwise);
// A query parameter of the page's address as given, or 0 without it. The
// caller frees it.
char* quelm_param_text(const char* name);
// One of the page's own settings (kept in the browser's storage as
// "quelm:NAME"), as given, or 0 without it. The caller frees it.
char* quelm_setting(const char* name);
// The game's own options from the page's address (&args=-SA), one string of
// them separated by NUL bytes and ended by two; 0 without any. The caller frees it.
char* quelm_args();
// The input script the page fetched (&input=FILE), or 0. The caller frees it.
char* quelm_script();

// performance.now(): milliseconds since the page began to load.
double quelm_now();
// Sleeps `ms` milliseconds, or less when the page has input for the machine.
void quelm_sleep(double ms);

// The next event the browser saw, if it came no later than `before` (on
// performance.now()), else 0. v[0.. 4] receive its values, code its
// KeyboardEvent.code (codelen bytes at most), `at` when it came.
int quelm_poll(int* v, char* code, int codelen, double before, double* at);
// The worst an event waited for the machine, and was off its place in machine time.
void quelm_input_timing(double waited_ms, double off_ms);
// What the game is busy with, for the page's touch controls.
void quelm_game_state(int state);
// The game resets the mouse driver: a click may now take the pointer.
void quelm_mouse_in_use();

// The canvas's size in its own pixels.
void quelm_canvas_size(int* w, int* h);
// The canvas's own pixels to a CSS pixel (devicePixelRatio, as laid out).
double quelm_pixel_ratio();
// Shows pixels (RGBA, w x h) of the canvas; the rectangle x, y, rw, rh changed.
void quelm_blit(const uint32_t* pixels, int w, int h, int x, int y, int rw, int rh);
// The picture's changes are all on the canvas.
void quelm_blitted();
// A band said over the picture (0 the middle one, 1 the one at the foot):
// its text (lines parted by newlines), its pixels (RGBA, w x h, straight
// alpha) at x, y of a canvas cw x ch over the game's; none with w == 0.
void quelm_osd(int band, const char* text, const uint32_t* pixels, int cw, int ch, int x, int y,
               int w, int h);
// The graphics mode on (the canvas) or off (the console's text).
void quelm_show_graphics(int on);
void quelm_console(const char* text);
// A warning on the browser's console, for whoever looks at the page.
void quelm_warn(const char* text);
// The 320x200 picture as shown, RGB, kept for whoever looks at the page.
void quelm_shot(const uint8_t* rgb);
// The game is over: ended with its exit code, or halted at the stop tick.
void quelm_ended(int code, int halted);

// The run starts at this civil date and time (seconds since 1970, no zone)
// instead of now: the page's &clock=, as the runner read it.
void quelm_set_clock(double seconds);
// The local date and time at `elapsed` seconds of machine time into the run
// (from the clock set, or now); fields: year, month, day, hour, minute, second.
void quelm_local_time(int* fields, double elapsed);
// The same as seconds since 1970 (of the civil time, with a clock set), or the
// system's time.
double quelm_seed_seconds(double elapsed);

// The score file in the browser's storage: bytes read, -1 when missing, -2
// when there is an item that cannot be read; written whole: 1 when it was, 0
// when the storage refused it (full, turned off), 2 when the item there
// cannot be read and is kept as it is.
long quelm_store_read(const char* name, void* data, long size);
int quelm_store_write(const char* name, const void* data, long size);
// A line on the page itself (and the console), for the player: the last one
// shown stays.
void quelm_note(const char* text);
// A run's replay as written so far, kept in the browser's storage under its
// name (the last 50 runs, and every run that entered the hall of fame).
void quelm_replay_keep(const char* name, const void* data, long size, int claimed);
// Whether a stored replay's name begins with this run's stem (a run of the
// same second kept it): the page takes the next.
int quelm_replay_taken(const char* stem);
// The stored replay `from` is named `to` from now on, in its place among the
// others.
void quelm_replay_rename(const char* from, const char* to);
// The replay the page fetched (&replay=URL), or 0; its name in *name. The
// caller frees both.
char* quelm_replay_given(char** name);
// A live run watched (&live=URL, web_live.js): its stream opened; its
// header once it came, then each time the input lines that came since, and
// the machine time before which every line has come; how the run ended, in
// the viewer's words, once it has. Each text is the caller's to free; 0:
// none (yet).
void quelm_live_open(const char* url);
char* quelm_live_header();
char* quelm_live_take();
double quelm_live_through();
char* quelm_live_end();
// The page's own run shown live on its board (web_live.js): whether the
// player wants it (a board known, the menu's switch on), asked once at the
// start, which sets up that switch; the recorder's
// lines as written; the machine time before which every line is written;
// whether the stream still goes (0 once it stopped).
int quelm_live_wanted();
void quelm_live_lines(const char* lines, long size);
void quelm_live_clock(double tick);
int quelm_live_going();

// The sound output, a queue of samples at 48,000 Hz: how many wait in it
// (-1 until the player's first key or click has started it), emptying it,
// adding to it.
int quelm_audio_queued();
void quelm_audio_clear();
void quelm_audio_queue(const int16_t* samples, int n);
// Every sample as rendered, before it is fitted to the queue (kept only for
// a test that asks for it).
void quelm_audio_rendered(const int16_t* samples, int n);
}
