// The hall of fame: the ten best games ever played, kept in the score file
// beside the program and shown on the title and after every game.
#pragma once

#include <cstddef>
#include <cstdint>

#include "score/bytefile.h"

namespace quelm {

class Game;

// One place of the table. On disk: score (4 bytes), name (8), round (2), both
// numbers little-endian, no padding.
struct HOFREC {
    uint32_t score = 0;
    // Zero-terminated when it is shorter than 8; the bytes after the zero may
    // hold the rest of an earlier name.
    uint8_t name[8] = {};
    uint16_t round = 0;
};

inline constexpr size_t HOF_PLACES = 10;
inline constexpr size_t HOFREC_BYTES = 14;
inline constexpr size_t HOF_BYTES = HOF_PLACES * HOFREC_BYTES; // the whole score file

// The table to and from the file's bytes.
void pack_hof(const HOFREC (&table)[HOF_PLACES], uint8_t (&bytes)[HOF_BYTES]);
void unpack_hof(const uint8_t (&bytes)[HOF_BYTES], HOFREC (&table)[HOF_PLACES]);
// Makes room for a score in the table: the place below every score at least
// as good, the entries from there moved down one, the last one gone. Returns
// the place, with its score set, or HOF_PLACES when the score takes none.
size_t place_entry(HOFREC (&table)[HOF_PLACES], uint32_t score);

class HallOfFame {
public:
    explicit HallOfFame(Game& game);

    // From the score file, once per run (the first score set-up).
    void load_hall_of_fame();
    // Draws the table over the current picture; with highlight 1 the places
    // that hold the current score stand out.
    void hall_of_fame(uint8_t highlight);
    // Enters the game just ended if it earned a place: asks for the initials
    // and saves the table. 1 when it took a place, saved or not.
    uint8_t add_hall_of_fame();
    void put_hof_entry(uint8_t i, uint8_t x0, uint8_t highlight);
    // The initials, typed into a name field; Enter ends them.
    void enter_initial(uint8_t (&name)[8]);

    HOFREC alltimes[HOF_PLACES];
    // The score file was there at start but could not be read. It is never
    // written over, so a table the game could not see is not replaced by one
    // it made up: the machine refuses such a file.
    uint8_t keep_file = 0;
    ByteFile io_file;

private:
    // The score file's table; 0, or Machine::FILE_MISSING / FILE_UNREADABLE.
    long read_table(HOFREC (&table)[HOF_PLACES]);
    // Writes the table with this run's unsaved entries; 1 when it was saved.
    uint8_t save_hall_of_fame();

    void remember_unsaved(const HOFREC& e);
    // This run's entries that no save has written yet, oldest first.
    HOFREC unsaved[HOF_PLACES];
    size_t unsaved_count = 0;
    Game& g;
};

} // namespace quelm
