#!/bin/bash
# Builds a corpus of correct text in many languages for bench_misread from what Debian
# installed: translated manual pages (/usr/share/man/LANG/), message catalogues turned
# back into text with msgunfmt (gettext), and plain files under /usr/share/doc. Prints
# the folder and the packages the files came from.
#   bash bench/misread_corpus.sh [FOLDER] [PER_LANGUAGE]
set -euo pipefail
out=${1:-/tmp/misread-corpus}
per=${2:-150}
rm -rf "$out"; mkdir -p "$out/man" "$out/mo" "$out/doc"
sources=$(mktemp)
for lang in /usr/share/man/*/; do
    name=$(basename "$lang")
    case $name in man[0-9]*) continue ;; esac
    find "$lang" -name '*.gz' -type f | sort | head -n "$per" | while read -r f; do
        gzip -dc "$f" > "$out/man/$name-$(basename "$f" .gz)" 2>/dev/null || true
        echo "$f" >> "$sources"
    done
done
if command -v msgunfmt > /dev/null; then
    for lang in /usr/share/locale/*/; do
        name=$(basename "$lang")
        ls "$lang"LC_MESSAGES/*.mo 2>/dev/null | sort | head -n 12 | while read -r f; do
            msgunfmt "$f" -o "$out/mo/$name-$(basename "$f" .mo).po" 2>/dev/null || true
            echo "$f" >> "$sources"
        done
    done
fi
find /usr/share/doc -type f \( -name 'README*' -o -name '*.txt' \) ! -name '*.gz' -size -512k | sort | head -n 600 |
    while read -r f; do
        cp "$f" "$out/doc/$(echo "$f" | tr / _)" 2>/dev/null || true
        echo "$f" >> "$sources"
    done
echo "files: $(find "$out" -type f | wc -l) in $out"
echo "packages:"
xargs -a "$sources" dpkg -S 2>/dev/null | cut -d: -f1 | tr ',' '\n' | sed 's/^ *//' | sort -u | tr '\n' ' '
echo
rm -f "$sources"
