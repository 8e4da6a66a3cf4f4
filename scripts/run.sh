#!/usr/bin/env bash
# Sets up, builds and starts the editor; any arguments are files to open.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(bash "$root/scripts/setup.sh" | tail -n 1)"
cmake --build "$build" --target quillmire
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No desktop session (a server or a container): give the window a virtual display.
  exec xvfb-run -a "$build/quillmire" "$@"
fi
exec "$build/quillmire" "$@"
