#include "sound/pcsnd1.h"

#include "main/game.h"

namespace quelm {

// The channels and their effects come with the sound itself; until then the
// devices are left silent and the tick step returns at once.
void Sound::init_sound() {
    max_ch = pc_sound ? 1 : 9;
    snd_suspend = 0;
    stop_sound();
}

void Sound::stop_sound() {
    snd_suspend = 0;
    if (pc_sound) g.m.speaker_gate(false);
}

void Sound::suspend_sound() {
    stop_sound();
    snd_suspend = 1;
}

void Sound::resume_sound() { snd_suspend = 0; }

void Sound::int_sound() {
    if (!(sound_on == 1 && sound_ok == 1)) return;
}

} // namespace quelm
