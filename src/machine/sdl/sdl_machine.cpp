#include "machine/sdl/sdl_machine.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "machine/host/host.h"
#include "machine/sdl/sdl_screenshot.h"

namespace quelm {

namespace {

// The machine's milliseconds, for how long a notice is said.
double now_ms() {
    return static_cast<double>(SDL_GetTicks64());
}

} // namespace

SdlMachine::SdlMachine(bool keeps_settings)
    : settings_(keeps_settings), pads_(input_.pc(), settings_.get()) {
    screen_.set_scaling(settings_.get().scaling);
    audio_.set_volume(settings_.get().volume);
    bands_.show_hint(settings_.get().first_start && settings_.get().hints);
}

std::vector<const char*> SdlMachine::unkept() const {
    std::vector<const char*> none;
    if (settings_.path().empty()) none.push_back("settings");
    if (sdl_pictures_folder().empty()) none.push_back("screenshots");
    return none;
}

SdlMachine::~SdlMachine() {
    screen_.detach();
    window_.close();
    SDL_Quit();
}

// ---- the window ---------------------------------------------------------------

void SdlMachine::open_window() {
    SdlWindow::start_video();
    // Before any window: setting the filter throws away what SDL has queued.
    SDL_SetEventFilter(&SdlMachine::take_motion, this);
    const SDL_Rect first = settings_.first_window_rect();
    const bool try_gpu = GpuPresenter::worth_trying();
    window_.open(first, settings_.get().fullscreen && !viewer_, try_gpu);
    input_.attach(window_.get());
    update_title();
    pads_.init();
    screen_.attach(window_.get(), try_gpu);
}

int SdlMachine::enter_graphics() {
    if (!window_.get()) {
        open_window();
    } else if (!screen_.graphics()) {
        window_.show();
        screen_.relayout();
    }
    screen_.set_graphics(true);
    return 3; // the colour text mode a DOS prompt runs in
}

// Back to the text mode the game was started from: the window goes away.
void SdlMachine::leave_graphics(int) {
    window_.hide();
    screen_.set_graphics(false);
}

void SdlMachine::toggle_full_screen() {
    window_.toggle_full_screen();
    screen_.relayout();
    const bool full = window_.full_screen();
    input_.full_screen_changed(full);
    update_title();
    if (!viewer_) settings_.remember("fullscreen", on_off(full));
}

void SdlMachine::save_screenshot() {
    const std::string path =
        save_sdl_screenshot(screen_.framebuffer(), screen_.palette(), local_time());
    if (path.empty()) return;
    window_.note_screenshot(); // the title says so for two seconds
    update_title();
    notice("screenshot saved: " + path.substr(path.find_last_of('/') + 1));
}

void SdlMachine::present() {
    if (screen_.present()) clock_.picture_shown();
}

// What the window's title says, the most pressing first.
void SdlMachine::update_title() {
    window_.update_title({clock_.frozen(), input_.mouse_let_go(), bands_.mode()});
}

void SdlMachine::set_title(std::string title) {
    // It shows a file's name, which may hold any byte: a title is UTF-8, and
    // a name that is not would be dropped from it.
    window_.set_own_title(host::printable(title));
    update_title();
}

void SdlMachine::set_viewer_line(std::string line) {
    bands_.viewer_line(std::move(line));
    update_osd();
}

void SdlMachine::set_live(bool on) {
    bands_.live(on);
    if (!on) bands_.notice(osd::kLiveStopped, now_ms());
    update_osd();
}

// The pause ended with Ctrl+S: the game switched its sound (the machine
// only watches, the game's own state is untouched).
void SdlMachine::game_mode(GameMode mode) {
    bands_.game_mode(mode, now_ms());
    update_title();
    update_osd();
}

void SdlMachine::notice(std::string text) {
    bands_.notice({std::move(text)}, now_ms());
    update_osd();
}

void SdlMachine::update_osd() {
    const bool lost_focus = clock_.frozen() && !clock_.held() && !input_.minimized();
    screen_.say(SdlScreen::Say::State, bands_.middle(lost_focus, clock_.held()),
                osd::Place::Middle);
    screen_.say(SdlScreen::Say::Foot, bands_.foot(now_ms()), osd::Place::Bottom);
}

// The game's start says how its sound begins (-SN: off).
void SdlMachine::tell(const GameEvent& e) {
    bands_.tell(e);
    trace_.write(clock_.time(), e);
}

// ---- the keyboard and the mouse ----------------------------------------------------

void SdlMachine::hook_interrupts(InterruptHandlers& handlers) {
    clock_.hook(&handlers);
    input_.pc().hook(&handlers);
}

void SdlMachine::unhook_interrupts() {
    clock_.hook(nullptr);
    input_.pc().hook(nullptr);
}

uint8_t SdlMachine::read_key() {
    const uint8_t c = input_.pc().read_key();
    bands_.key_read(c);
    return c;
}

bool SdlMachine::mouse_reset() {
    // The game resets the driver only when it means to use the mouse; with -K
    // it never does, and the pointer stays the desktop's.
    input_.mouse_reset();
    update_title();
    return true;
}

// ---- the clock ------------------------------------------------------------------

void SdlMachine::hold_clock(bool held) {
    clock_.hold(held);
    update_freeze();
}

// Minimised, the game cannot be seen, so its time stops whatever the setting
// says of the focus.
void SdlMachine::update_freeze() {
    const bool frozen = clock_.held() || input_.minimized() ||
                        (!input_.focused() && settings_.get().pause_on_focus_loss);
    // A halted PC makes no sound: fade out rather than run the queue dry.
    if (clock_.freeze(frozen)) audio_.set_frozen(frozen);
}

void SdlMachine::idle() {
    const uint64_t target = clock_.time() + 1;
    // The game waits: what it drew since it last waited is shown, once it
    // has caught up with the ticks that were due.
    const auto entered = Clock::now();
    if (clock_.due(target) > entered || entered - screen_.last_present() > 4 * screen_.refresh())
        present();
    for (;;) {
        // The events that came meanwhile first, to know when each came; then
        // the interrupts and the events in the order of the wall clock. They
        // are taken once a wake-up, and at least once a display refresh when
        // the game never sleeps.
        const auto now = Clock::now();
        if (woke_ || now - last_pump_ >= screen_.refresh()) {
            last_pump_ = now;
            woke_ = false;
            pump_events();
            // Frozen, the game does not come back here to show what is said.
            if (screen_.saying_changed()) present();
        }
        deliver_due();
        if (clock_.time() >= target) return;
        const SdlClock::Wait how = !window_.get() ? SdlClock::Wait::Sleep
                                   : pads_.any()  ? SdlClock::Wait::Poll
                                                  : SdlClock::Wait::Events;
        clock_.wait_until(clock_.next_wake(audio_.queueing()), how);
        woke_ = true;
    }
}

// Every interrupt due before an event came is delivered before it, then the
// event, then the rest: a key reaches the game at the interrupt it came at,
// however long the machine slept or ran behind, as a real-time poll would
// have seen it, and a replay holds it there.
void SdlMachine::deliver_due() {
    const auto now = Clock::now();
    for (;;) {
        if (clock_.frozen()) {
            // No interrupt comes: what came is for the machine now.
            handle_arrived(Clock::time_point::max());
            if (clock_.frozen()) return;
        }
        handle_arrived(clock_.due(clock_.time() + 1));
        const auto until = arrived_.empty() ? now : arrived_.front().at;
        const SdlClock::Stop stop = clock_.deliver_due(now, until);
        if (stop == SdlClock::Stop::Frozen) continue;
        audio_.advance(clock_.time());
        // After the game's tick the game runs: the rest waits for its next wait.
        if (stop == SdlClock::Stop::Tick) return;
        if (arrived_.empty() || arrived_.front().at > now) return;
    }
}

// ---- events ---------------------------------------------------------------------

void SdlMachine::pump_events() {
    if (!window_.get()) return;
    // One pump, then what it brought: SDL_PollEvent would ask the display
    // server again for every event. SDL stamps events in whole milliseconds
    // when it takes them from the server, which is now: the steady clock
    // says it finer.
    SDL_PumpEvents();
    const auto now = Clock::now();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        arrived_.push_back({e, now});
    pads_.read_virtual();
    window_.note_ended();
    update_title();
    // What is said over the picture changes with time too, event or none: a
    // notice ends, the audio device turns out to be missing.
    if (!told_no_audio_ && audio_.missing()) {
        told_no_audio_ = true;
        notice("no audio device: playing silent");
    }
    update_osd();
}

// Mouse motion is taken aside as SDL reads it from the display server, and
// never queued: a moving mouse would wake the machine hundreds of times a
// second. What comes within one interrupt is summed, as the mouse driver's
// counters sum it.
int SdlMachine::take_motion(void* self, SDL_Event* e) {
    if (e->type != SDL_MOUSEMOTION) return 1;
    auto& m = *static_cast<SdlMachine*>(self);
    const auto now = Clock::now();
    if (!m.arrived_.empty()) {
        Arrived& last = m.arrived_.back();
        if (last.event.type == SDL_MOUSEMOTION &&
            m.clock_.due_by(last.at) == m.clock_.due_by(now)) {
            last.event.motion.xrel += e->motion.xrel;
            last.event.motion.yrel += e->motion.yrel;
            return 0;
        }
    }
    m.arrived_.push_back({*e, now});
    return 0;
}

// The events that came before `before`, in order.
void SdlMachine::handle_arrived(Clock::time_point before) {
    if (arrived_.empty() || arrived_.front().at >= before) return;
    while (!arrived_.empty() && arrived_.front().at < before) {
        const SDL_Event e = arrived_.front().event;
        arrived_.pop_front();
        handle_event(e);
    }
    // The focus and the window's state freeze the clock and show in the
    // title, as may the mouse let go or taken back.
    update_freeze();
    update_title();
    update_osd();
    if (closing_) {
        closing_ = false;
        closed_box_ = true;
        close_requested();
    }
}

void SdlMachine::handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: // the close box, or SIGINT / SIGTERM
        closing_ = true;
        return;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) screen_.relayout();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) screen_.repush();
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        screen_.relayout(); // the card lost the textures
        return;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        pads_.handle(e, bands_.mode());
        return;
    default:
        break;
    }
    switch (input_.handle(e, screen_.picture())) {
    case SdlInput::Request::FullScreen:
        toggle_full_screen();
        break;
    case SdlInput::Request::Screenshot:
        save_screenshot();
        break;
    case SdlInput::Request::FocusLost:
        pads_.let_go();
        break;
    case SdlInput::Request::None:
        break;
    }
}

// ---- system -----------------------------------------------------------------------

LocalTime SdlMachine::local_time() {
    return host::local_time(std::time(nullptr));
}
uint32_t SdlMachine::seed_time() {
    return static_cast<uint32_t>(std::time(nullptr));
}
std::string SdlMachine::program_path() {
    return host::executable_path();
}

void SdlMachine::console(const char* text) {
    console_.print(text);
}

void SdlMachine::show_console_text() {
    if (!window_.get() && !SdlWindow::video_available()) return;
    enter_graphics();
    console_.show(screen_, [this] { present(); });
}

void* SdlMachine::allocate(size_t size) {
    return std::malloc(size);
}

// The process ends with its window and display connections still open; the
// X server and the sound server let go of a client's resources when it goes.
// Tearing them down here instead (SDL_Quit) races with SDL's own wake-up
// messages to the window, and Xlib ends a process that loses that race with
// status 1 instead of the game's own code.
void SdlMachine::terminate(int code) {
    settings_.remember_window_size(window_.get());
    audio_.close(clock_.time());
    std::fflush(stdout);
    // A player who quit (the close box, Esc on the title, Ctrl+D in the
    // pause) asked for the window to go: it goes, farewell and all. What
    // comes before the game's picture was ever up (the usage, the memorial
    // days' lines) or with an error's status is what nobody asked for and
    // would otherwise never see.
    const bool quit = closed_box_ || (code == 0 && window_.get());
    if (!viewer_ && !quit && console_.unseen()) show_console_text();
    std::exit(code);
}

} // namespace quelm
