// Stands in for: nothing on DOS; the settings file lives on the host's disk
// (through the host's file services).
#include "machine/host/settings.h"

#include "machine/host/host.h"
#include "machine/pc/gamepad.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

namespace quelm {

namespace {

// The carriage return counts as a blank because lines are cut at '\n' alone: in a file with CRLF
// line ends each line still carries its '\r', which would otherwise become part of the value and
// make it unknown.
constexpr std::string_view kBlanks = " \t\r";

// The result is a view into the caller's text, not a copy, so it lasts only as long as that text.
// A string of nothing but blanks gives an empty view.
std::string_view trim(std::string_view s) {
    const size_t a = s.find_first_not_of(kBlanks);
    if (a == std::string_view::npos) return {};
    // Both positions are inclusive, hence the + 1: in "  ab " the first is 2 and the last 3, which
    // gives a length of 2.
    return s.substr(a, s.find_last_not_of(kBlanks) - a + 1);
}

// Changes only A to Z, whatever the locale; other bytes, those of UTF-8 letters included, pass
// through as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// One line split up: where its key and its value lie (both empty on a blank
// or comment line; `bad` when it is neither and no `key = value`).
struct Line {
    // Views into the line given to split(), so a Line must not outlive the text it came from.
    std::string_view key, value;
    // Counted from the start of the line, blanks and key included, so that set_setting() can
    // replace just these bytes and leave the rest of the line alone.
    size_t value_at = 0, value_end = 0; // the value's place in the line
    bool bad = false;
};

// Splits without judging the key or the value. For "volume = 80 # loud" the '=' is at 7, the key
// is "volume", the value is "80", value_at is 9 and value_end is 11. Callers must look at `bad`
// before they use the key.
Line split(std::string_view line) {
    Line l;
    // With no '#' the find gives npos and the whole line is taken. There is no quoting: a '#'
    // starts a comment even in the middle of a value.
    const std::string_view body = line.substr(0, line.find('#'));
    if (trim(body).empty()) return l;
    const size_t eq = body.find('=');
    if (eq == std::string_view::npos) {
        l.bad = true;
        return l;
    }
    l.key = trim(body.substr(0, eq));
    // A line such as "= 5" has a value but nothing to set.
    if (l.key.empty()) l.bad = true;
    const std::string_view rest = body.substr(eq + 1);
    l.value = trim(rest);
    const size_t lead = rest.find_first_not_of(kBlanks);
    // With no value the place is the end of the body, just before a comment or at the line's end:
    // 5 for "key =". value_end is then the same, so a replacement there becomes an insertion.
    l.value_at = eq + 1 + (lead == std::string_view::npos ? rest.size() : lead);
    l.value_end = l.value_at + l.value.size();
    return l;
}

std::optional<bool> parse_bool(std::string_view v) {
    const std::string s = lower(v);
    if (s == "on" || s == "yes" || s == "true" || s == "1") return true;
    if (s == "off" || s == "no" || s == "false" || s == "0") return false;
    return std::nullopt;
}

// Gives a number only when the whole of `v` is one, in decimal, from lo to hi inclusive.
std::optional<int> parse_int(std::string_view v, int lo, int hi) {
    int n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // from_chars stops quietly at the first character that is no digit, so the end is checked too:
    // "80%" is refused, not read as 80. It also refuses an empty value, a leading '+' and a number
    // too large for int, which comes back as an error in ec.
    if (ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi) return std::nullopt;
    return n;
}

std::optional<Scaling> parse_scaling(std::string_view v) {
    const std::string s = lower(v);
    if (s == "sharp") return Scaling::Sharp;
    if (s == "integer") return Scaling::Integer;
    if (s == "nearest") return Scaling::Nearest;
    return std::nullopt;
}

std::optional<std::string> parse_button(std::string_view v) {
    const std::string s = lower(v);
    if (gamepad::from_name(s) != gamepad::Button::Count) return s;
    return std::nullopt;
}

const char* scaling_name(Scaling s) {
    switch (s) {
    case Scaling::Integer:
        return "integer";
    case Scaling::Nearest:
        return "nearest";
    // Leaves the switch for the return below, which also gives a value outside the enum a name
    // that parse_scaling() can read.
    case Scaling::Sharp:
        break;
    }
    return "sharp";
}

// Every key: how its value is read into Settings, and what the value must be
// when it cannot be (for the warning).
struct Key {
    // In lower case, since parse_settings() lowers the file's key before it compares.
    const char* name;
    const char* expected;
    // Returns false when it refuses the value, and must then leave Settings unchanged.
    bool (*apply)(Settings&, std::string_view);
    // The text must be one that `apply` takes back: parse_settings() restores a default by passing
    // this text to it.
    std::string (*shown)(const Settings&); // the default, for the warning
};

// The field is a template argument so that each setting gets a plain function of its own, which
// fits the pointer in Key without a capture or an extra parameter.
template <bool Settings::*field> bool set_bool(Settings& s, std::string_view v) {
    const auto b = parse_bool(v);
    if (b) s.*field = *b;
    return b.has_value();
}
template <bool Settings::*field> std::string show_bool(const Settings& s) {
    return on_off(s.*field);
}
template <int Settings::*field, int lo, int hi> bool set_int(Settings& s, std::string_view v) {
    const auto n = parse_int(v, lo, hi);
    if (n) s.*field = *n;
    return n.has_value();
}
// A window side: 0 (the machine's choice) or at least the picture's own size.
template <int Settings::*field, int least> bool set_side(Settings& s, std::string_view v) {
    // Two steps because the range has a gap: with `least` at 320, 0 and 320 are taken, while 1 to
    // 319 are refused.
    const auto n = parse_int(v, 0, 16384);
    if (!n || (*n != 0 && *n < least)) return false;
    s.*field = *n;
    return true;
}
template <int Settings::*field> std::string show_int(const Settings& s) {
    return std::to_string(s.*field);
}
template <std::string Settings::*field> bool set_button(Settings& s, std::string_view v) {
    const auto b = parse_button(v);
    if (b) s.*field = *b;
    return b.has_value();
}
template <std::string Settings::*field> std::string show_button(const Settings& s) {
    return s.*field;
}
bool set_scaling(Settings& s, std::string_view v) {
    const auto m = parse_scaling(v);
    if (m) s.scaling = *m;
    return m.has_value();
}
std::string show_scaling(const Settings& s) {
    return scaling_name(s.scaling);
}

// "off", or an address on the web with a host after its scheme.
bool set_live(Settings& s, std::string_view v) {
    if (parse_bool(v) == false) {
        s.live.clear();
        return true;
    }
    for (const std::string_view scheme : {"http://", "https://"})
        if (v.starts_with(scheme) && v.size() > scheme.size() && v[scheme.size()] != '/') {
            s.live = v;
            return true;
        }
    return false;
}
std::string show_live(const Settings& s) {
    return s.live.empty() ? "off" : s.live;
}

constexpr const char* kOnOff = "on or off";
constexpr const char* kButton = "a gamepad button's name (see the comment above it)";

const Key kKeys[] = {
    {"fullscreen", kOnOff, set_bool<&Settings::fullscreen>, show_bool<&Settings::fullscreen>},
    {"window_width", "0 or 320 to 16384", set_side<&Settings::window_width, 320>,
     show_int<&Settings::window_width>},
    {"window_height", "0 or 240 to 16384", set_side<&Settings::window_height, 240>,
     show_int<&Settings::window_height>},
    {"display", "0 to 63", set_int<&Settings::display, 0, 63>, show_int<&Settings::display>},
    {"scaling", "sharp, integer or nearest", set_scaling, show_scaling},
    {"volume", "0 to 100", set_int<&Settings::volume, 0, 100>, show_int<&Settings::volume>},
    {"pause_on_focus_loss", kOnOff, set_bool<&Settings::pause_on_focus_loss>,
     show_bool<&Settings::pause_on_focus_loss>},
    {"replays", kOnOff, set_bool<&Settings::replays>, show_bool<&Settings::replays>},
    {"hints", kOnOff, set_bool<&Settings::hints>, show_bool<&Settings::hints>},
    {"live", "off or a board's address, http://HOST[:PORT]", set_live, show_live},
    {"pad_fire1", kButton, set_button<&Settings::pad_fire1>, show_button<&Settings::pad_fire1>},
    {"pad_fire2", kButton, set_button<&Settings::pad_fire2>, show_button<&Settings::pad_fire2>},
    {"pad_fire3", kButton, set_button<&Settings::pad_fire3>, show_button<&Settings::pad_fire3>},
    {"pad_pause", kButton, set_button<&Settings::pad_pause>, show_button<&Settings::pad_pause>},
    {"pad_quit", kButton, set_button<&Settings::pad_quit>, show_button<&Settings::pad_quit>},
};

// Missing and Unreadable are kept apart because the callers create a missing file but leave one
// they cannot read untouched.
enum class Read { Ok, Missing, Unreadable };

// Far more than any settings file the game writes or a player would.
constexpr size_t kMaxSettingsBytes = 1 << 20;

// A missing file is no error and leaves `error` alone; a file that is there but cannot be read, or
// is over the limit, gives Unreadable with the reason in `error`.
Read read_text(const std::string& path, std::string& text, std::string& error) {
    if (!host::file_present(path)) return Read::Missing;
    return host::read_whole_file(path, kMaxSettingsBytes, text, error) ? Read::Ok
                                                                       : Read::Unreadable;
}

} // namespace

// Both words must stay among those parse_bool() accepts, since show_bool() passes them back
// through it.
const char* on_off(bool on) {
    return on ? "on" : "off";
}

// The first argument wins and is used just as given, even when relative; the other two count only
// as absolute folders. Each may be null. An empty result means that no settings are kept:
// load_settings() then gives the defaults and save_settings() returns false.
std::string settings_path(const char* quelm_config, const char* xdg_config_home, const char* home) {
    if (quelm_config && *quelm_config) return quelm_config;
    if (const char* xdg = host::absolute_folder(xdg_config_home))
        return std::string(xdg) + "/quelm/quelm.conf";
    if (const char* h = host::absolute_folder(home))
        return std::string(h) + "/.config/quelm/quelm.conf";
    return "";
}

std::string default_settings_text() {
    return "# QUELM's settings: the window, the sound and the gamepad around the game.\n"
           "# The game's own options stay on its command line (quelm -H).\n"
           "# Each line is \"key = value\"; \"#\" starts a comment. A key left out, or\n"
           "# given a value it cannot take, has the default shown here.\n"
           "\n"
           "# Full screen at start (on or off); Alt+Enter and F11 switch it and write\n"
           "# it here.\n"
           "fullscreen = off\n"
           "# The window's size, kept when the window is resized; 0 and 0: the largest\n"
           "# whole multiple of 320x240 that fits the desktop.\n"
           "window_width = 0\n"
           "window_height = 0\n"
           "# The monitor the window opens on: 0 the first, 1 the second, ...\n"
           "display = 0\n"
           "# How the 320x200 picture fills the window, always at 4:3:\n"
           "#   sharp    as large as fits, crisp pixels with soft edges one pixel wide\n"
           "#   integer  the largest whole multiple that fits, black bars around it\n"
           "#   nearest  as large as fits, hard pixel edges of uneven width\n"
           "scaling = sharp\n"
           "# Loudness, 0 (silent) to 100 (the full loudness, which never clips).\n"
           "volume = 100\n"
           "# Stop the game's time while its window is not in front (on or off).\n"
           "pause_on_focus_loss = on\n"
           "# Record every run as a replay (on or off).\n"
           "replays = on\n"
           "# At the first start, a line on the title says which keys play (on or off).\n"
           "hints = on\n"
           "# Stream every run live to a board, where anyone may watch it as it is\n"
           "# played: the board's address (http://HOST[:PORT]), or off.\n"
           "live = off\n"
           "# The gamepad's buttons: fire from the first, second and third base, pause\n"
           "# (and play on), and held with pause in the pause, quit. Names: a b x y back\n"
           "# guide start leftstick rightstick leftshoulder rightshoulder dpup dpdown\n"
           "# dpleft dpright misc1 paddle1 paddle2 paddle3 paddle4 touchpad.\n"
           "pad_fire1 = x\n"
           "pad_fire2 = a\n"
           "pad_fire3 = b\n"
           "pad_pause = start\n"
           "pad_quit = back\n";
}

// Reads the lines in order, so a key given twice takes its last line. No line makes it fail: a bad
// one adds a warning and the reading goes on.
Settings parse_settings(std::string_view text, const std::string& file,
                        std::vector<std::string>& warnings) {
    Settings s;
    // Stays untouched while `s` changes, so a default can still be shown and restored after an
    // earlier line has set the field.
    const Settings defaults;
    unsigned number = 0;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        // A last line without '\n' is taken whole, and the empty rest ends the loop.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        number++;
        const Line l = split(line);
        const std::string where = file + ":" + std::to_string(number) + ": ";
        if (l.bad) {
            warnings.push_back(where + "not a \"key = value\" line; ignored");
            continue;
        }
        if (l.key.empty()) continue;
        const std::string key = lower(l.key);
        const Key* k = std::find_if(std::begin(kKeys), std::end(kKeys),
                                    [&](const Key& e) { return key == e.name; });
        if (k == std::end(kKeys)) {
            warnings.push_back(where + "unknown key \"" + std::string(l.key) + "\"; ignored");
            continue;
        }
        // A refused value leaves the field as it was, perhaps set by an earlier line. With "volume
        // = 50" and then "volume = 500" it would stay at 50, so the default has to be put back
        // explicitly.
        if (!k->apply(s, l.value)) {
            // The default, not an earlier line's value: the line that counts is bad.
            k->apply(s, k->shown(defaults));
            warnings.push_back(where + k->name + " must be " + k->expected + ", not \"" +
                               std::string(l.value) + "\"; using " + k->shown(defaults));
        }
    }
    return s;
}

// Returns a changed copy in which only the value's own bytes differ: "volume = 80 # loud" set to 5
// becomes "volume = 5 # loud", so the player's comments and layout survive. The value is not
// checked here. Earlier lines with the same key stay as they are.
std::string set_setting(std::string_view text, std::string_view key, std::string_view value) {
    // The last line with the key is the one that counts.
    size_t at = std::string_view::npos;
    Line found;
    for (size_t pos = 0; pos < text.size();) {
        const size_t nl = text.find('\n', pos);
        const size_t end = nl == std::string_view::npos ? text.size() : nl;
        const Line l = split(text.substr(pos, end - pos));
        if (!l.bad && !l.key.empty() && lower(l.key) == lower(key)) {
            at = pos;
            found = l;
        }
        // Steps over the '\n'. After a last line without one, pos is one past the size, which ends
        // the loop.
        pos = end + 1;
    }
    std::string out(text);
    if (at != std::string_view::npos) {
        // "key =" with nothing after it gets a blank before the value.
        const bool bare = found.value.empty() &&
                          (at + found.value_at == 0 || out[at + found.value_at - 1] == '=');
        // `out` is still an exact copy of `text`, so places found in one hold in the other. In
        // "hints = on\nvolume = 80\n" the second line starts at 11 and its value at 9, so two
        // bytes from 20 on are replaced. A '\r' before the line's end lies outside that range and
        // is kept.
        out.replace(at + found.value_at, found.value_end - found.value_at,
                    (bare ? " " : "") + std::string(value));
        return out;
    }
    // Without this the new key would be joined to an unfinished last line and read as part of its
    // value.
    if (!out.empty() && out.back() != '\n') out += '\n';
    out.append(key).append(" = ").append(value).append("\n");
    return out;
}

namespace {

// The most warnings one file gives: a file of random bytes would otherwise
// give one a line.
constexpr size_t kMaxWarnings = 10;

// A warning as a terminal may show it: what came from the file or the
// environment (its lines, its path) with no byte that would act on it.
void say(void (*warn)(const std::string& line), const std::string& line) {
    warn(host::printable(line));
}

} // namespace

// Gives usable settings in every case: trouble with the file costs a warning and the defaults,
// never the start of the game.
Settings load_settings(const std::string& path, void (*warn)(const std::string& line)) {
    // Nowhere to keep them: the machine says so once, with what else it keeps not.
    if (path.empty()) return Settings{};
    std::string text, error;
    switch (read_text(path, text, error)) {
    case Read::Missing: {
        text = default_settings_text();
        bool ok = host::make_folders(host::folder_of(path));
        // Read at once, before another call can change errno.
        if (!ok) error = std::strerror(errno);
        if (ok) {
            // Another game's first save may come in between: never written over.
            const host::FileLock lock(path);
            // Looked at again because the check in read_text() was made without the lock. A file
            // that has appeared since is kept, though this run still uses the defaults.
            ok = host::file_present(path) ||
                 host::write_file(path, text.data(), text.size(), &error);
        }
        if (!ok) say(warn, path + ": cannot write the default settings: " + error);
        Settings first;
        // Set on this path alone, and even when the file could not be written; the next start then
        // finds none and counts as the first again.
        first.first_start = true;
        return first;
    }
    case Read::Unreadable:
        // Not a first start: the file is there, and it is neither replaced nor changed.
        say(warn, path + ": cannot read the settings (" + error + "); using the defaults");
        return Settings{};
    case Read::Ok:
        break;
    }
    std::vector<std::string> warnings;
    const Settings s = parse_settings(text, path, warnings);
    // With 13 warnings the first 10 are shown, and the line below adds "and 3 more bad lines".
    for (size_t i = 0; i < warnings.size() && i < kMaxWarnings; i++) say(warn, warnings[i]);
    if (warnings.size() > kMaxWarnings)
        say(warn,
            path + ": and " + std::to_string(warnings.size() - kMaxWarnings) + " more bad lines");
    return s;
}

// Changes all the values in memory and writes the file once, so values that belong together, such
// as the window's two sides, are saved together or not at all. False means that nothing was saved.
bool save_settings(const std::string& path, std::initializer_list<SettingValue> values,
                   void (*warn)(const std::string& line)) {
    if (path.empty()) return false; // no settings are kept: said once at the start
    std::string keys;
    // Joined for the messages, as in "window_width and window_height".
    for (const SettingValue& v : values) keys += (keys.empty() ? "" : " and ") + std::string(v.key);
    // Comes before the lock, which is taken on this folder, and is repeated at each save since the
    // folder may be gone since the start.
    if (!host::make_folders(host::folder_of(path))) {
        say(warn, path + ": cannot make its folder: " + std::strerror(errno));
        return false;
    }
    // Read, changed and written under the lock, so that what another game
    // saved in between is read, not put back; the lock also clears the
    // temporary files of saves that were killed.
    const host::FileLock lock(path);
    std::string text, error;
    const Read r = read_text(path, text, error);
    if (r == Read::Unreadable) {
        // Never written over: the player may mean to fix it.
        say(warn, path + ": cannot read the settings (" + error + "); " + keys + " not saved");
        return false;
    }
    // A file that has been deleted comes back with all its comments, not just with the keys saved
    // now.
    if (r == Read::Missing) text = default_settings_text();
    // Each pass works on the result of the one before, so a key given twice ends with its later
    // value. set_setting() returns a new string, which is why `text` can be both its source and
    // its target.
    for (const SettingValue& v : values) text = set_setting(text, v.key, v.value);
    // Whole, never half written, and never over what is not a regular file.
    if (!host::write_file(path, text.data(), text.size(), &error)) {
        say(warn, path + ": cannot save " + keys + ": " + error);
        return false;
    }
    return true;
}

bool save_setting(const std::string& path, std::string_view key, std::string_view value,
                  void (*warn)(const std::string& line)) {
    // The inner braces make a list of one SettingValue, which lives until the call returns.
    return save_settings(path, {{key, value}}, warn);
}

} // namespace quelm
