#!/usr/bin/env bash
# Makes docs/page-WxH.png (375x667, 844x390, 800x1280, 1280x800, 1024x768):
# the page in play with its touch controls, on an emulated upright and
# landscape phone, upright and landscape tablet and a 4:3 tablet, in
# headless Chromium.
#
#   scripts/page_pictures.sh [WEB]      (default build/web, made by scripts/web.sh build)
#
# Needs what the browser tests need (chromium, python3).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
WEB="$(cd "${1:-$ROOT/build/web}" && pwd)"
if [[ ! -f "$WEB/index.html" ]]; then
    echo "scripts/page_pictures.sh: no page in $WEB (scripts/web.sh build makes it)" >&2
    exit 1
fi
exec python3 "$ROOT/tests/web/page_pictures.py" --web "$WEB" --out "$ROOT/docs"
