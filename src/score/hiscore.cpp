#include "score/hiscore.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "game.h"

namespace quelm {

void pack_hof(const HOFREC (&table)[HOF_PLACES], uint8_t (&bytes)[HOF_BYTES]) {
    for (size_t k = 0; k < HOF_PLACES; k++) {
        uint8_t* b = bytes + HOFREC_BYTES * k;
        const HOFREC& e = table[k];
        for (unsigned i = 0; i < 4; i++) b[i] = static_cast<uint8_t>(e.score >> (8 * i));
        std::memcpy(b + 4, e.name, 8);
        b[12] = static_cast<uint8_t>(e.round);
        b[13] = static_cast<uint8_t>(e.round >> 8);
    }
}

void unpack_hof(const uint8_t (&bytes)[HOF_BYTES], HOFREC (&table)[HOF_PLACES]) {
    for (size_t k = 0; k < HOF_PLACES; k++) {
        const uint8_t* b = bytes + HOFREC_BYTES * k;
        HOFREC& e = table[k];
        e.score = 0;
        for (unsigned i = 0; i < 4; i++) e.score |= static_cast<uint32_t>(b[i]) << (8 * i);
        std::memcpy(e.name, b + 4, 8);
        e.round = static_cast<uint16_t>(b[12] | (b[13] << 8));
    }
}

HallOfFame::HallOfFame(Game& game) : io_file(game.m), g(game) {}

long HallOfFame::read_table(HOFREC (&table)[HOF_PLACES]) {
    if (io_file.openfile(g.prog.score_file, "rb") != 0)
        return io_file.unreadable() ? Machine::FILE_UNREADABLE : Machine::FILE_MISSING;
    // A short file reads as zeros past its end.
    uint8_t bytes[HOF_BYTES];
    for (auto& b : bytes) b = io_file.readbyte();
    io_file.closefile();
    unpack_hof(bytes, table);
    return 0;
}

void HallOfFame::load_hall_of_fame() {
    const long found = read_table(alltimes);
    if (found == 0) {
        g.m.tell(event::HofLoad{true, 0});
        return;
    }
    keep_file = found == Machine::FILE_UNREADABLE ? 1 : 0;
    for (auto& e : alltimes) {
        e.score = 0;
        std::memcpy(e.name, "NONAME", 7);
    }
    g.m.tell(event::HofLoad{false, keep_file});
}

void HallOfFame::hall_of_fame(uint8_t highlight) {
    g.frame.cclear(0x20);
    g.frame.aclear(7);
    Text& t = g.text;
    t.setccolor(1);
    t.GOTOXY(17, 3);
    t.putstr("QUELM");
    t.setccolor(2);
    t.GOTOXY(13, 5);
    t.putstr("TOP 10 DUSTERS");
    for (uint8_t i = 0; i < HOF_PLACES; i++) put_hof_entry(i, 9, highlight);
}

void HallOfFame::put_hof_entry(uint8_t i, uint8_t x0, uint8_t highlight) {
    const HOFREC& e = alltimes[i];
    const auto row = static_cast<uint8_t>(7 + i);
    Text& t = g.text;
    t.setccolor(2);
    t.GOTOXY(static_cast<uint8_t>(x0 + 1), row);
    t.putvar(static_cast<uint16_t>(i + 1), i + 1 < 10 ? 1 : 2);
    t.setccolor(highlight == 1 && e.score == g.score.score ? 3 : 1);
    t.GOTOXY(static_cast<uint8_t>(x0 + 9), row);
    t.putlvar(e.score, 7);
    t.GOTOXY(static_cast<uint8_t>(x0 + 12), row);
    t.putvar(e.round, 2);
    t.GOTOXY(static_cast<uint8_t>(x0 + 15), row);
    // A name from a file may fill its field without a zero: it ends there.
    for (size_t k = 0; k < sizeof e.name && e.name[k] != 0; k++) t.put1char(e.name[k]);
}

size_t place_entry(HOFREC (&table)[HOF_PLACES], uint32_t score) {
    size_t n = HOF_PLACES;
    while (n > 0) {
        if (table[n - 1].score >= score) break;
        if (n != HOF_PLACES) table[n] = table[n - 1];
        n--;
    }
    if (n != HOF_PLACES) table[n].score = score;
    return n;
}

uint8_t HallOfFame::add_hall_of_fame() {
    if (g.undead || g.cheat) return 0;
    const uint32_t score = g.score.score;
    const size_t n = place_entry(alltimes, score);
    if (n == HOF_PLACES) return 0;
    alltimes[n].round = g.round;
    enter_initial(alltimes[n].name);
    remember_unsaved(alltimes[n]);

    const uint8_t saved = save_hall_of_fame();
    g.m.tell(event::HofEntry{static_cast<uint8_t>(n), score, saved});
    return 1;
}

void HallOfFame::remember_unsaved(const HOFREC& e) {
    if (unsaved_count < HOF_PLACES) {
        unsaved[unsaved_count++] = e;
        return;
    }
    // Ten saves failed in a row: the lowest of the eleven can take no place.
    size_t low = 0;
    for (size_t k = 1; k < HOF_PLACES; k++)
        if (unsaved[k].score < unsaved[low].score) low = k;
    if (unsaved[low].score >= e.score) return;
    std::copy(unsaved + low + 1, unsaved + HOF_PLACES, unsaved + low);
    unsaved[HOF_PLACES - 1] = e;
}

uint8_t HallOfFame::save_hall_of_fame() {
    // Another game may have saved since this one read the table: under the
    // lock the table is read again and this run's entries placed into it, so
    // that neither game loses the other's. Without a file, the run's own
    // table is written. A file that cannot be read is never written over
    // (the machine refuses it and says so).
    g.m.lock_file(g.prog.score_file);
    HOFREC disk[HOF_PLACES];
    if (read_table(disk) == 0) {
        for (size_t k = 0; k < unsaved_count; k++) {
            const HOFREC& e = unsaved[k];
            const size_t at = place_entry(disk, e.score);
            if (at != HOF_PLACES) disk[at] = e;
        }
        std::copy(std::begin(disk), std::end(disk), std::begin(alltimes));
    }
    uint8_t saved = 0;
    if (io_file.openfile(g.prog.score_file, "wb") == 0) {
        uint8_t bytes[HOF_BYTES];
        pack_hof(alltimes, bytes);
        for (const uint8_t b : bytes) io_file.writebyte(b);
        io_file.flushbuffer();
        saved = io_file.written() ? 1 : 0;
        io_file.closefile();
    }
    g.m.unlock_file(g.prog.score_file);
    // A failed save is tried again with the next entry, with this one in it.
    if (saved) unsaved_count = 0;
    return saved;
}

void HallOfFame::enter_initial(uint8_t (&name)[8]) {
    Text& t = g.text;
    t.setccolor(1);
    t.GOTOXY(11, 8);
    t.putstr("YOU ARE GREATEST !");
    t.GOTOXY(11, 10);
    t.putstr("ENTER YOUR INITIAL");
    t.setccolor(2);
    t.GOTOXY(17, 12);
    t.putstr("_______"); // no glyph: the line shows nothing

    // The entry waits for typed text: a gamepad types what ends or mends it.
    g.m.game_mode(GameMode::Entry);
    uint8_t n = 0;
    for (;;) {
        g.key.inkey();
        uint8_t c = g.key.keydata;
        if (c >= 0x61 && c <= 0x7a) c = static_cast<uint8_t>(c - 0x20);
        if (c >= 0x20 && c <= 0x60 && n < 7) {
            // The space and 5Bh to 60h have no glyph: stored, not shown.
            t.GOTOXY(static_cast<uint8_t>(17 + n), 12);
            t.put1c(c);
            name[n++] = c;
        } else if (c == 0x08 && n > 0) {
            n--;
            // Drawn a second time, the character is gone again.
            t.GOTOXY(static_cast<uint8_t>(17 + n), 12);
            t.put1c(name[n]);
            t.put1c('_');
        } else if (c == 0x0d) {
            break;
        }
        g.m.idle(); // between polls: the typing comes with the clock
    }
    name[n] = 0;
    g.m.game_mode(GameMode::Play); // the game over goes on to the title

    g.frame.setvcasm(g.frame._vadr_[64], 320, 40, 0);
    g.frame.vclear();
}

} // namespace quelm
