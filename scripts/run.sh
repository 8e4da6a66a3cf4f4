#!/usr/bin/env bash
# Sets up, builds and starts the editor; any arguments are files to open.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(bash "$root/scripts/setup.sh" | tail -n 1)"
cmake --build "$build" --target quillmire
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No desktop session (a server or a container): give the window a virtual display, and
  # say so, since nothing shows on this terminal while the editor runs.
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    echo "quillmire: no display here, so it runs on the virtual display $DISPLAY (look: DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY import -window root shot.png); stop it with Ctrl+C or kill $$" >&2
    exec "$0" "$@"' "$build/quillmire" "$@"
fi
exec "$build/quillmire" "$@"
