// The PC's keyboard and mouse as the game reached them, for every machine.
//
// Stands in for: the keyboard controller, whose scan codes reach the game's
// int9 handler only while it is installed; the BIOS keyboard handler, which
// keeps the shift state and the type-ahead buffer whatever the game does;
// and the mouse driver's motion counters and buttons (int 33h functions 3
// and 0Bh). A machine names the host's keys as PC keys and tells this what
// its desktop knows besides (the layout's character on a key, AltGr, typed
// text, the lock states, the focus going); the game's services read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/machine.h"
#include "machine/pc/mickeys.h"
#include "machine/pc/pckeyboard.h"

namespace quelm {

// What a desktop knows of a key going down besides its place.
struct KeyLayout {
    // The character the desktop's layout gives the key (an SDL keycode,
    // KeyboardEvent.key); 0 when it gives none. A letter there is the
    // letter the key types, as a DOS driver for that layout typed it.
    char32_t character = 0;
    // The character the key types comes afterwards as typed text
    // (text()); otherwise `character` is what it types.
    bool text_follows = false;
    // The key (the right Alt) is the layout's AltGr: while it is held it
    // picks the layout's third characters instead of being Alt.
    bool altgr = false;
    // The desktop's own lock states, which win over the PC's toggling.
    struct Locks {
        bool caps = false, num = false;
    };
    std::optional<Locks> locks;
};

class PcInput {
public:
    // ---- fed by the machine -------------------------------------------------
    // The game's handlers installed / taken away: int9 gets the keyboard's
    // bytes only while they are in.
    void hook(InterruptHandlers* handlers) { handlers_ = handlers; }
    // A key goes down (again, when it repeats: the PC repeated its make code
    // and its keystroke) / up.
    void key_down(pckeyboard::Key k, const KeyLayout& layout = {});
    void key_up(pckeyboard::Key k);
    // The UTF-8 text the last key typed under the desktop's layout.
    void text(std::string_view utf8);
    // The keys held now will come up where the machine cannot see them: they
    // and the buttons go up now, so that none sticks.
    void focus_lost();
    // One byte from the keyboard controller / one keystroke into the buffer,
    // as the PC's hardware would have had them.
    void scan(uint8_t byte);
    void type(pckeyboard::Keystroke s) { typeahead_.push(s); }
    // Motion in mickeys, or in the host's units over a picture shown w x h of
    // them large (what falls short of a mickey is kept for the next).
    void move_mickeys(int32_t dx, int32_t dy);
    void move_pointer(int32_t dx, int32_t dy, int32_t w, int32_t h);
    // The picture changed size or the pointer was let go: the part of a
    // mickey kept is forgotten.
    void forget_motion_rest() { scaler_.reset(); }
    void press_button(uint16_t b) { buttons_ |= b; }
    void release_button(uint16_t b) { buttons_ &= static_cast<uint16_t>(~b); }
    void set_buttons(uint16_t b) { buttons_ = b; }

    // ---- read by the game's services ----------------------------------------
    bool key_waiting() const { return typeahead_.waiting(); }
    uint8_t read_key() { return typeahead_.read(); }
    // The driver reset: its counters start again from nothing.
    void mouse_reset();
    // The motion since the last call, each way clamped to 16 bits; the
    // counters start again from nothing.
    void mouse_motion(int16_t& dx, int16_t& dy);
    uint16_t buttons() const { return buttons_; }

private:
    void to_int9(const uint8_t* bytes, size_t n);

    InterruptHandlers* handlers_ = nullptr;
    pckeyboard::Tracker keys_;
    pckeyboard::TypeAhead typeahead_;
    bool altgr_ = false;             // the right Alt last went down as the layout's AltGr
    bool text_expected_ = false;     // the last key's character comes as text
    pckeyboard::Keystroke text_key_; // that key's keystroke
    int32_t mickeys_x_ = 0, mickeys_y_ = 0;
    MickeyScaler scaler_;
    uint16_t buttons_ = 0;
};

} // namespace quelm
