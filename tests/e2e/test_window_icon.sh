#!/usr/bin/env bash
# The window carries the game's icon (_NET_WM_ICON), for the task bar and the
# window switcher: a 64x64 picture, not a blank one.
source "$(dirname "$0")/lib.sh" "$@"

e2e_ordinary_day
command -v xprop >/dev/null || { e2e_log "skipped: no xprop (x11-utils)"; exit 77; }

e2e_start_x
e2e_start_game -SN
e2e_wait_window
# As numbers: width, height, then one ARGB value per pixel.
icon="$(xprop -id "$E2E_WINDOW" -notype -f _NET_WM_ICON 32c _NET_WM_ICON)"
[[ "$icon" == "_NET_WM_ICON = 64, 64, "* ]] || e2e_fail "the window's icon is not 64x64: ${icon:0:80}"
pixels="$(tr ',' '\n' <<<"${icon#*= 64, 64, }")"
(($(wc -l <<<"$pixels") == 64 * 64)) || e2e_fail "the icon has not 64x64 pixels"
colours="$(sort -u <<<"$pixels" | wc -l)"
((colours > 4)) || e2e_fail "the icon shows $colours colours: a blank picture"
e2e_close
e2e_wait_exit
e2e_pass
