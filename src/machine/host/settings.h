// The player's settings for the machine around the game: the window, the
// picture's scaling, the loudness, the gamepad. The game's own options stay on
// its command line; nothing here changes what the game computes.
//
// A plain text file of `key = value` lines, `#` starting a comment. The file
// is the player's: a value the machine remembers (full screen, the window's
// size) replaces the text of its own line, or is appended when the file has
// none, and every other line stays as it was. Bad input never stops the game:
// each bad line is one warning, and that setting keeps its default.
//
// Free of SDL, so that every machine can read the same file.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "machine/pc/scale.h"

namespace quelm {

struct Settings {
    // Not a key: no settings file was there yet (the first start of all).
    bool first_start = false;
    bool fullscreen = false;
    int window_width = 0, window_height = 0; // 0: the machine picks a size
    int display = 0;                         // which monitor, from 0
    Scaling scaling = Scaling::Sharp;
    int volume = 100; // percent of the full loudness, which never clips
    bool pause_on_focus_loss = true;
    bool replays = true; // record every run as a replay
    bool hints = true;   // the first start's line of keys on the title
    // A board's address (http://HOST[:PORT][/PATH]) to stream every run to,
    // live; "" (off, the default): none.
    std::string live;
    // The gamepad's buttons, by SDL's names for a game controller's buttons.
    std::string pad_fire1 = "x", pad_fire2 = "a", pad_fire3 = "b";
    std::string pad_pause = "start", pad_quit = "back";
};

// The settings file: QUELM_CONFIG when set, else quelm/quelm.conf in
// $XDG_CONFIG_HOME, else in ~/.config. The arguments are those variables'
// values, nullptr when unset; an empty or relative XDG_CONFIG_HOME or HOME is
// ignored. "" when there is none of them: the game then keeps no settings.
std::string settings_path(const char* quelm_config, const char* xdg_config_home, const char* home);

// What a first run writes: every key at its default, each with its comment.
std::string default_settings_text();

// The settings a file's text gives. Each bad line adds one warning, naming
// `file` and the line: "FILE:LINE: what is wrong".
Settings parse_settings(std::string_view text, const std::string& file,
                        std::vector<std::string>& warnings);

// The text with `key` set to `value`: the text of the key's value is replaced
// on the line that counts (the last one with that key), keeping the rest of
// that line; without such a line, a `key = value` line is appended.
std::string set_setting(std::string_view text, std::string_view key, std::string_view value);

// Reads the file, writing the default text there first when there is none.
// Every warning goes to `warn` (standard error in the game), one line each,
// printable (host::printable), at most ten of them and then "FILE: and N more
// bad lines". An empty path (settings_path() found no place) gives the
// defaults and no warning.
Settings load_settings(const std::string& path, void (*warn)(const std::string& line));

// Remembers values in the file, as set_setting edits it, in one write: under
// the file's FileLock, read again and changed there, so that two games saving
// at once each keep the other's change. False, with a warning, when the file
// cannot be read or written; it is then as it was. An empty path: false, no
// warning.
struct SettingValue {
    std::string_view key, value;
};
bool save_settings(const std::string& path, std::initializer_list<SettingValue> values,
                   void (*warn)(const std::string& line));
// The same for one value.
bool save_setting(const std::string& path, std::string_view key, std::string_view value,
                  void (*warn)(const std::string& line));

const char* on_off(bool on);

} // namespace quelm
