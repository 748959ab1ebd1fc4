#include "machine/pc/pckeyboard.h"

#include <array>
#include <string>

namespace quelm::pckeyboard {

namespace {

// How the lock keys act on a key.
enum class Kind : uint8_t {
    Plain,  // no lock applies
    Letter, // Caps Lock swaps Shift
    Pad,    // Num Lock swaps Shift: the digit instead of the cursor movement
};

// One key: its set-1 make code, whether E0h goes before it, and the BIOS
// keystroke (code << 8 | character) alone, with Shift, with Ctrl and with Alt;
// 0 where that combination stores nothing. These are the enhanced BIOS's
// keystrokes (F11, F12 and the Ctrl and Alt forms of the cursor block
// included), with the E0h that it puts in place of the character of a
// cursor-block key given as the 0 that a program reading characters gets.
struct KeyInfo {
    uint8_t make;
    bool extended;
    Kind kind;
    uint16_t normal, shift, ctrl, alt;
};

constexpr KeyInfo letter(uint8_t scan, char c) {
    const auto s = static_cast<uint16_t>(scan << 8);
    return {scan,
            false,
            Kind::Letter,
            static_cast<uint16_t>(s | static_cast<uint8_t>(c)),
            static_cast<uint16_t>(s | static_cast<uint8_t>(c - 'a' + 'A')),
            static_cast<uint16_t>(s | static_cast<uint8_t>(c - 'a' + 1)),
            s};
}

constexpr KeyInfo plain(uint8_t scan, uint16_t n, uint16_t s, uint16_t c, uint16_t a) {
    return {scan, false, Kind::Plain, n, s, c, a};
}

constexpr KeyInfo pad(uint8_t scan, uint16_t n, uint16_t s, uint16_t c, uint16_t a) {
    return {scan, false, Kind::Pad, n, s, c, a};
}

constexpr KeyInfo grey(uint8_t scan, uint16_t n, uint16_t s, uint16_t c, uint16_t a) {
    return {scan, true, Kind::Plain, n, s, c, a};
}

constexpr KeyInfo silent(uint8_t scan, bool extended = false) {
    return {scan, extended, Kind::Plain, 0, 0, 0, 0};
}

constexpr KeyInfo fkey(uint8_t scan, uint8_t n, uint8_t s, uint8_t c, uint8_t a) {
    return plain(scan, static_cast<uint16_t>(n << 8), static_cast<uint16_t>(s << 8),
                 static_cast<uint16_t>(c << 8), static_cast<uint16_t>(a << 8));
}

constexpr std::array<KeyInfo, static_cast<size_t>(Key::Count)> make_table() {
    std::array<KeyInfo, static_cast<size_t>(Key::Count)> t{};
    auto at = [&t](Key k) -> KeyInfo& { return t[static_cast<size_t>(k)]; };
    const char* const letters = "abcdefghijklmnopqrstuvwxyz";
    const uint8_t letter_scan[26] = {0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c};
    for (unsigned i = 0; i < 26; i++)
        at(static_cast<Key>(static_cast<unsigned>(Key::A) + i)) =
            letter(letter_scan[i], letters[i]);

    // The digit row: make codes 02h ("1") to 0Bh ("0"); Alt with a digit
    // gives the codes 78h to 81h; with Ctrl only 2 and 6 type anything.
    const char shifted[10] = {')', '!', '@', '#', '$', '%', '^', '&', '*', '('};
    for (unsigned d = 0; d < 10; d++) {
        const auto scan = static_cast<uint8_t>(d == 0 ? 0x0b : d + 1);
        const auto s = static_cast<uint16_t>(scan << 8);
        const uint16_t ctrl = d == 2 ? 0x0300 : d == 6 ? 0x071e : 0;
        at(static_cast<Key>(static_cast<unsigned>(Key::D0) + d)) =
            plain(scan, static_cast<uint16_t>(s | ('0' + d)),
                  static_cast<uint16_t>(s | static_cast<uint8_t>(shifted[d])), ctrl,
                  static_cast<uint16_t>((d == 0 ? 0x81 : 0x77 + d) << 8));
    }

    at(Key::Esc) = plain(0x01, 0x011b, 0x011b, 0x011b, 0x0100);
    at(Key::Minus) = plain(0x0c, 0x0c2d, 0x0c5f, 0x0c1f, 0x8200);
    at(Key::Equals) = plain(0x0d, 0x0d3d, 0x0d2b, 0, 0x8300);
    at(Key::Backspace) = plain(0x0e, 0x0e08, 0x0e08, 0x0e7f, 0x0e00);
    at(Key::Tab) = plain(0x0f, 0x0f09, 0x0f00, 0x9400, 0xa500);
    at(Key::LBracket) = plain(0x1a, 0x1a5b, 0x1a7b, 0x1a1b, 0x1a00);
    at(Key::RBracket) = plain(0x1b, 0x1b5d, 0x1b7d, 0x1b1d, 0x1b00);
    at(Key::Enter) = plain(0x1c, 0x1c0d, 0x1c0d, 0x1c0a, 0x1c00);
    at(Key::Semicolon) = plain(0x27, 0x273b, 0x273a, 0, 0x2700);
    at(Key::Apostrophe) = plain(0x28, 0x2827, 0x2822, 0, 0x2800);
    at(Key::Grave) = plain(0x29, 0x2960, 0x297e, 0, 0x2900);
    at(Key::Backslash) = plain(0x2b, 0x2b5c, 0x2b7c, 0x2b1c, 0x2b00);
    at(Key::Comma) = plain(0x33, 0x332c, 0x333c, 0, 0x3300);
    at(Key::Period) = plain(0x34, 0x342e, 0x343e, 0, 0x3400);
    at(Key::Slash) = plain(0x35, 0x352f, 0x353f, 0, 0x3500);
    at(Key::Oem102) = plain(0x56, 0x565c, 0x567c, 0, 0);
    at(Key::Space) = plain(0x39, 0x3920, 0x3920, 0x3920, 0x3920);

    at(Key::LShift) = silent(0x2a);
    at(Key::RShift) = silent(0x36);
    at(Key::LCtrl) = silent(0x1d);
    at(Key::RCtrl) = silent(0x1d, true);
    at(Key::LAlt) = silent(0x38);
    at(Key::RAlt) = silent(0x38, true);
    at(Key::LWin) = silent(0x5b, true);
    at(Key::RWin) = silent(0x5c, true);
    at(Key::Menu) = silent(0x5d, true);
    at(Key::CapsLock) = silent(0x3a);
    at(Key::NumLock) = silent(0x45);
    at(Key::ScrollLock) = silent(0x46);

    // F1 to F10: make codes 3Bh to 44h; the BIOS codes with Shift, Ctrl and
    // Alt follow in blocks of ten. F11 and F12 came later and got 85h on.
    for (unsigned i = 0; i < 10; i++) {
        const auto n = static_cast<uint8_t>(0x3b + i);
        at(static_cast<Key>(static_cast<unsigned>(Key::F1) + i)) =
            fkey(n, n, static_cast<uint8_t>(0x54 + i), static_cast<uint8_t>(0x5e + i),
                 static_cast<uint8_t>(0x68 + i));
    }
    at(Key::F11) = fkey(0x57, 0x85, 0x87, 0x89, 0x8b);
    at(Key::F12) = fkey(0x58, 0x86, 0x88, 0x8a, 0x8c);

    // The separate cursor block: the numeric pad's codes after E0h.
    at(Key::Home) = grey(0x47, 0x4700, 0x4700, 0x7700, 0x9700);
    at(Key::Up) = grey(0x48, 0x4800, 0x4800, 0x8d00, 0x9800);
    at(Key::PgUp) = grey(0x49, 0x4900, 0x4900, 0x8400, 0x9900);
    at(Key::Left) = grey(0x4b, 0x4b00, 0x4b00, 0x7300, 0x9b00);
    at(Key::Right) = grey(0x4d, 0x4d00, 0x4d00, 0x7400, 0x9d00);
    at(Key::End) = grey(0x4f, 0x4f00, 0x4f00, 0x7500, 0x9f00);
    at(Key::Down) = grey(0x50, 0x5000, 0x5000, 0x9100, 0xa000);
    at(Key::PgDn) = grey(0x51, 0x5100, 0x5100, 0x7600, 0xa100);
    at(Key::Ins) = grey(0x52, 0x5200, 0x5200, 0x9200, 0xa200);
    at(Key::Del) = grey(0x53, 0x5300, 0x5300, 0x9300, 0xa300);

    // The numeric pad: cursor movement, or with Num Lock the digits. Alt with
    // a pad digit started the BIOS's decimal character entry, left out here.
    at(Key::Kp7) = pad(0x47, 0x4700, 0x4737, 0x7700, 0);
    at(Key::Kp8) = pad(0x48, 0x4800, 0x4838, 0x8d00, 0);
    at(Key::Kp9) = pad(0x49, 0x4900, 0x4939, 0x8400, 0);
    at(Key::Kp4) = pad(0x4b, 0x4b00, 0x4b34, 0x7300, 0);
    at(Key::Kp5) = pad(0x4c, 0, 0x4c35, 0x8f00, 0);
    at(Key::Kp6) = pad(0x4d, 0x4d00, 0x4d36, 0x7400, 0);
    at(Key::Kp1) = pad(0x4f, 0x4f00, 0x4f31, 0x7500, 0);
    at(Key::Kp2) = pad(0x50, 0x5000, 0x5032, 0x9100, 0);
    at(Key::Kp3) = pad(0x51, 0x5100, 0x5133, 0x7600, 0);
    at(Key::Kp0) = pad(0x52, 0x5200, 0x5230, 0x9200, 0);
    at(Key::KpPeriod) = pad(0x53, 0x5300, 0x532e, 0x9300, 0);
    at(Key::KpMinus) = plain(0x4a, 0x4a2d, 0x4a2d, 0x8e00, 0x4a00);
    at(Key::KpPlus) = plain(0x4e, 0x4e2b, 0x4e2b, 0x9000, 0x4e00);
    at(Key::KpMultiply) = plain(0x37, 0x372a, 0x372a, 0x9600, 0x3700);
    at(Key::KpDivide) = grey(0x35, 0xe02f, 0xe02f, 0x9500, 0xa400);
    at(Key::KpEnter) = grey(0x1c, 0xe00d, 0xe00d, 0xe00a, 0xa600);
    return t;
}

constexpr auto TABLE = make_table();

const KeyInfo& info(Key k) {
    return TABLE[static_cast<size_t>(k)];
}

} // namespace

ScanBytes make_code(Key k) {
    ScanBytes s;
    if (k == Key::None || k >= Key::Count) return s;
    const KeyInfo& i = info(k);
    if (i.extended) s.b[s.n++] = 0xe0;
    s.b[s.n++] = i.make;
    return s;
}

ScanBytes break_code(Key k) {
    ScanBytes s = make_code(k);
    if (s.n) s.b[s.n - 1] |= 0x80;
    return s;
}

std::optional<Keystroke> keystroke(Key k, Mods m, char layout_letter) {
    if (k == Key::None || k >= Key::Count) return std::nullopt;
    const KeyInfo* i = &info(k);
    // A letter of the desktop's layout on a key of the main block types that
    // letter, and with Ctrl or Alt gives what that letter's own key gives.
    if (layout_letter >= 'a' && layout_letter <= 'z' && !i->extended && i->kind != Kind::Pad &&
        (i->normal & 0xff) >= 0x20)
        i = &info(static_cast<Key>(static_cast<unsigned>(Key::A) + (layout_letter - 'a')));

    uint16_t w;
    if (m.alt)
        w = i->alt;
    else if (m.ctrl)
        w = i->ctrl;
    else {
        bool shift = m.shift;
        if (i->kind == Kind::Letter && m.caps_lock) shift = !shift;
        if (i->kind == Kind::Pad && m.num_lock) shift = !shift;
        w = shift ? i->shift : i->normal;
    }
    if (w == 0) return std::nullopt;
    Keystroke s{static_cast<uint8_t>(w & 0xff), static_cast<uint8_t>(w >> 8)};
    // The pad's Enter and "/" keep their characters; the E0h that the BIOS
    // stores as their code stands for the pad's own make code here.
    if (s.scan == 0xe0) s.scan = i->make;
    return s;
}

uint8_t cp437(char32_t c) {
    if (c < 0x80) return static_cast<uint8_t>(c);
    // The accented letters and signs of the Latin-1 range that the PC's
    // character set has, at their places there. Its graphic characters below
    // 20h (§ and ¶ among them) are left out: typed, they would be control
    // codes, and a German Shift+3 would be Ctrl+U.
    struct Pair {
        char32_t u;
        uint8_t pc;
    };
    static constexpr Pair pairs[] = {
        {U'Ç', 0x80}, {U'ü', 0x81}, {U'é', 0x82}, {U'â', 0x83}, {U'ä', 0x84}, {U'à', 0x85},
        {U'å', 0x86}, {U'ç', 0x87}, {U'ê', 0x88}, {U'ë', 0x89}, {U'è', 0x8a}, {U'ï', 0x8b},
        {U'î', 0x8c}, {U'ì', 0x8d}, {U'Ä', 0x8e}, {U'Å', 0x8f}, {U'É', 0x90}, {U'æ', 0x91},
        {U'Æ', 0x92}, {U'ô', 0x93}, {U'ö', 0x94}, {U'ò', 0x95}, {U'û', 0x96}, {U'ù', 0x97},
        {U'ÿ', 0x98}, {U'Ö', 0x99}, {U'Ü', 0x9a}, {U'¢', 0x9b}, {U'£', 0x9c}, {U'¥', 0x9d},
        {U'ƒ', 0x9f}, {U'á', 0xa0}, {U'í', 0xa1}, {U'ó', 0xa2}, {U'ú', 0xa3}, {U'ñ', 0xa4},
        {U'Ñ', 0xa5}, {U'ª', 0xa6}, {U'º', 0xa7}, {U'¿', 0xa8}, {U'¬', 0xaa}, {U'½', 0xab},
        {U'¼', 0xac}, {U'¡', 0xad}, {U'«', 0xae}, {U'»', 0xaf}, {U'ß', 0xe1}, {U'µ', 0xe6},
        {U'±', 0xf1}, {U'÷', 0xf6}, {U'°', 0xf8}, {U'·', 0xfa}, {U'²', 0xfd},
    };
    for (const Pair& p : pairs)
        if (p.u == c) return p.pc;
    return 0;
}

std::optional<KeyChord> chord_for(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) return std::nullopt;
    // The main block of a US keyboard has every printable character, each
    // on exactly one key, with or without Shift.
    for (unsigned k = static_cast<unsigned>(Key::A); k <= static_cast<unsigned>(Key::Oem102); k++) {
        const KeyInfo& i = TABLE[k];
        if ((i.normal & 0xff) == u) return KeyChord{static_cast<Key>(k), false};
        if ((i.shift & 0xff) == u) return KeyChord{static_cast<Key>(k), true};
    }
    return std::nullopt;
}

namespace {
// The scripts' names of the keys that are no letter, digit or F key.
struct KeyName {
    const char* name;
    Key key;
};
constexpr KeyName kKeyNames[] = {
    {"esc", Key::Esc},       {"enter", Key::Enter},   {"backspace", Key::Backspace},
    {"tab", Key::Tab},       {"space", Key::Space},   {"minus", Key::Minus},
    {"lshift", Key::LShift}, {"rshift", Key::RShift}, {"lctrl", Key::LCtrl},
    {"rctrl", Key::RCtrl},   {"lalt", Key::LAlt},     {"up", Key::Up},
    {"down", Key::Down},     {"left", Key::Left},     {"right", Key::Right},
    {"home", Key::Home},     {"end", Key::End},       {"pgup", Key::PgUp},
    {"pgdn", Key::PgDn},     {"ins", Key::Ins},       {"del", Key::Del},
};
} // namespace

Key key_from_name(std::string_view name) {
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return static_cast<Key>(static_cast<unsigned>(Key::A) + (name[0] - 'a'));
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return static_cast<Key>(static_cast<unsigned>(Key::D0) + (name[0] - '0'));
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        unsigned n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return Key::None;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (name[1] == '0' || n < 1 || n > 12) return Key::None;
        return static_cast<Key>(static_cast<unsigned>(Key::F1) + n - 1);
    }
    for (const KeyName& n : kKeyNames)
        if (name == n.name) return n.key;
    return Key::None;
}

std::string key_name(Key k) {
    const auto n = static_cast<unsigned>(k);
    if (k >= Key::A && k <= Key::Z)
        return std::string(1, static_cast<char>('a' + (n - static_cast<unsigned>(Key::A))));
    if (k >= Key::D0 && k <= Key::D9)
        return std::string(1, static_cast<char>('0' + (n - static_cast<unsigned>(Key::D0))));
    if (k >= Key::F1 && k <= Key::F12)
        return "f" + std::to_string(n - static_cast<unsigned>(Key::F1) + 1);
    for (const KeyName& m : kKeyNames)
        if (m.key == k) return m.name;
    return {};
}

ScanBytes Tracker::press(Key k) {
    if (k == Key::None || k >= Key::Count) return {};
    // A lock key toggles its lock when it goes down, not when it repeats.
    if (!held(k)) {
        if (k == Key::CapsLock) caps_lock = !caps_lock;
        if (k == Key::NumLock) num_lock = !num_lock;
    }
    held_[static_cast<unsigned>(k)] = true;
    return make_code(k);
}

ScanBytes Tracker::release(Key k) {
    if (k == Key::None || k >= Key::Count || !held(k)) return {};
    held_[static_cast<unsigned>(k)] = false;
    return break_code(k);
}

std::vector<uint8_t> Tracker::release_all() {
    std::vector<uint8_t> out;
    for (unsigned k = 1; k < static_cast<unsigned>(Key::Count); k++) {
        const ScanBytes s = release(static_cast<Key>(k));
        out.insert(out.end(), s.b, s.b + s.n);
    }
    return out;
}

Mods Tracker::mods() const {
    Mods m;
    m.shift = held(Key::LShift) || held(Key::RShift);
    m.ctrl = held(Key::LCtrl) || held(Key::RCtrl);
    m.alt = held(Key::LAlt) || held(Key::RAlt);
    m.caps_lock = caps_lock;
    m.num_lock = num_lock;
    return m;
}

void TypeAhead::push(Keystroke s) {
    if (count_ == CAPACITY) return;
    ring_[(head_ + count_) % CAPACITY] = s;
    count_++;
}

uint8_t TypeAhead::read() {
    if (pending_) {
        pending_ = false;
        return pending_scan_;
    }
    if (count_ == 0) return 0;
    const Keystroke s = ring_[head_];
    head_ = (head_ + 1) % CAPACITY;
    count_--;
    if (s.ascii == 0) {
        pending_ = true;
        pending_scan_ = s.scan;
    }
    return s.ascii;
}

void TypeAhead::clear() {
    head_ = count_ = 0;
    pending_ = false;
}

} // namespace quelm::pckeyboard
