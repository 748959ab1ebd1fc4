#!/usr/bin/env bash
# The settings file: written with its defaults on the first run; full screen
# and the window's size written back into it, the player's own lines kept;
# read again on the next run; a bad line warned about by file and line;
# QUELM_CONFIG names another file.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/input_lib.sh"

e2e_ordinary_day

conf="$E2E_TMP/config/quelm/quelm.conf"
is_size() { [[ "$(input_window_size)" == "$1" ]]; }
wait_size() { # wait_size WxH WHEN
    input_wait_until "the window is not $1 $2" is_size "$1"
}
has_line() { grep -qx -- "$2" "$1" 2>/dev/null; }
wait_line() { # wait_line FILE LINE WHEN
    input_wait_until "no line \"$2\" in $1 $3" has_line "$1" "$2"
}
# row_black FILE.ppm N: whether row N from the bottom (1 the last) of a
# window shot is all black.
row_black() {
    local w
    w="$(head -c 32 "$1" | sed -n 2p | cut -d' ' -f1)"
    [[ -z "$(tail -c $(($2 * w * 3)) "$1" | head -c $((w * 3)) | tr -d '\0')" ]]
}
quit() {
    e2e_key Escape
    e2e_wait_exit
    ((E2E_STATUS == 0)) || e2e_fail "exit status $E2E_STATUS after Esc, not 0"
}

e2e_start_x
input_start_wm
# A device that plays nowhere: no line about a missing one among the warnings.
export SDL_AUDIODRIVER=dummy
desktop="$(xdotool getdisplaygeometry | tr ' ' x)"

# First run: the default file; F11 writes full screen on, and off again.
e2e_start_game
e2e_wait_window
e2e_focus
wait_line "$conf" "scaling = sharp" "on the first run"
wait_line "$conf" "fullscreen = off" "on the first run"
[[ -z "$(e2e_stderr)" || "$(e2e_stderr)" != *"$conf"* ]] || e2e_fail "warnings: $(e2e_stderr)"
e2e_key F11
wait_line "$conf" "fullscreen = on" "after F11"
e2e_key F11
wait_line "$conf" "fullscreen = off" "after F11 again"
xdotool windowsize "$E2E_WINDOW" 700 525
wait_size 700x525 "after resizing it"
sleep 0.5
e2e_shot "$E2E_TMP/sharp.ppm" >/dev/null
row_black "$E2E_TMP/sharp.ppm" 1 && e2e_fail "sharp scaling leaves a black bar under the picture"
quit
wait_line "$conf" "window_width = 700" "after a resized window's run"
wait_line "$conf" "window_height = 525" "after a resized window's run"

# The player's own lines, one of them bad; the next run keeps them.
sed -i 's/^fullscreen = off$/fullscreen = off   # F11 changes it/' "$conf"
printf '# my own note\ncolour = red\nscaling = integer\n' >>"$conf"
e2e_start_game
e2e_wait_window
e2e_focus
[[ "$(input_window_size)" == 700x525 ]] || e2e_fail "the window is $(input_window_size), not the 700x525 it was left at"
line="$(grep -n '^colour = red$' "$conf" | cut -d: -f1)"
[[ "$(e2e_stderr)" == "quelm: $conf:$line: unknown key \"colour\"; ignored" ]] ||
    e2e_fail "not the one warning naming the file and line: $(e2e_stderr)"
# Integer scaling: 640x480 in the 700x525 window, 22 rows of bar above, 23 below.
e2e_wait_drawn
sleep 0.5
e2e_shot "$E2E_TMP/integer.ppm" >/dev/null
row_black "$E2E_TMP/integer.ppm" 23 && ! row_black "$E2E_TMP/integer.ppm" 24 ||
    e2e_fail "scaling = integer does not show the picture 640x480 in the middle"
e2e_key F11
wait_line "$conf" "fullscreen = on   # F11 changes it" "after F11, with the comment kept"
wait_size "$desktop" "in full screen"
grep -qx '# my own note' "$conf" && grep -qx 'colour = red' "$conf" ||
    e2e_fail "the player's own lines are gone: $(cat "$conf")"
quit

# QUELM_CONFIG: another file, read as it is; full screen from the start.
printf 'fullscreen = on\nvolume = loud\n' >"$E2E_TMP/other.conf"
export QUELM_CONFIG="$E2E_TMP/other.conf"
e2e_start_game
e2e_wait_window
e2e_focus
wait_size "$desktop" "started with fullscreen = on"
[[ "$(e2e_stderr)" == "quelm: $QUELM_CONFIG:2: volume must be 0 to 100, not \"loud\"; using 100" ]] ||
    e2e_fail "not the one warning for the bad volume: $(e2e_stderr)"
quit
[[ "$(cat "$E2E_TMP/other.conf")" == $'fullscreen = on\nvolume = loud' ]] ||
    e2e_fail "a file that was not changed was written: $(cat "$E2E_TMP/other.conf")"
e2e_pass
