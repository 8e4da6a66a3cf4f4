#!/usr/bin/env bash
# Installs whatever the build and the tests need and is not on the machine yet, then
# configures the build folder. Safe to run again: it installs nothing that is present.
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  clang libclang-rt-14-dev        # the codec fuzzer (libFuzzer + sanitizers)
  python3                         # codec oracle for the differential tests
  xvfb xauth                      # a display for the editor on a headless machine
  xterm                           # the real terminal the Run in Console test opens
  e2fsprogs                       # chattr, for the immutable-file save test
  acl                             # setfacl/getfacl, for the test that Save keeps an ACL
  libcap2-bin                     # setcap/getcap, for the test that Save keeps capabilities
  fonts-dejavu-core
  libssl-dev                      # OpenSSL's libcrypto for the digests
  zlib1g-dev                      # zlib's CRC-32, which frames the recovery journal's records
  libicu-dev                      # ICU's charset detector: a second opinion on a guessed encoding
  poppler-utils                   # pdftotext, to read back the PDFs the tests write
  desktop-file-utils              # desktop-file-validate, for the installed desktop entry
  libgit2-dev                     # xdiff's patience diff, for Compare Aligned's line matching
  git                             # git diff, the oracle the line-matching tests hold it to
)

# Syntax Check's type checker pyright comes from npm. npm comes with Node: Debian's
# nodejs and npm, or a Node build that brings its own npm (then Debian's npm would clash).
if ! command -v pyright >/dev/null 2>&1 && ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  # Progress goes to stderr: the callers read this script's last line of output.
  echo "Installing: ${missing[*]}" >&2
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

if ! command -v pyright >/dev/null 2>&1; then
  echo "Installing pyright with npm" >&2
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
  # Without it Syntax Check says which linter is missing; the build does not need it.
  "${as_root[@]}" npm install -g --no-fund --no-audit pyright >&2 \
    || echo "pyright could not be installed; Syntax Check will run without it" >&2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUILLMIRE_BUILD:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
echo "$build"
