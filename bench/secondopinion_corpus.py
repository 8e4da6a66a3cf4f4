#!/usr/bin/env python3
"""Builds a corpus of real Western European text saved as Windows-1252 and as Latin-1, for
bench_secondopinion. The text is Debian's translated manual pages (/usr/share/man/LANG/),
decompressed; a page that is all ASCII, or that a codec cannot hold, is left out of that
codec. Every other file of each codec is padded or trimmed to an even byte count (a space
added before the last byte, or the last ASCII byte dropped), so half of them are the
length that detection tries as UTF-16. Each file is named LANG-PAGE.CODEC.
    python3 bench/secondopinion_corpus.py [FOLDER] [PER_LANGUAGE]
"""
import gzip
import pathlib
import sys

LANGUAGES = ["fr", "de", "es", "pt", "it", "nl", "sv", "da", "nb", "fi"]
CODECS = ["cp1252", "latin-1"]


def even_or_odd(data: bytes, want_even: bool) -> bytes:
    if (len(data) % 2 == 0) == want_even:
        return data
    if data and data[-1] < 0x80:
        return data[:-1]
    return data[:-1] + b" " + data[-1:]


def main() -> None:
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "/tmp/secondopinion-corpus")
    per = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    out.mkdir(parents=True, exist_ok=True)
    for old in out.iterdir():
        old.unlink()
    counts = {codec: 0 for codec in CODECS}
    skipped = {"ascii": 0, "unencodable": 0}
    for lang in LANGUAGES:
        folder = pathlib.Path("/usr/share/man") / lang
        pages = sorted(folder.rglob("*.gz"))[:per] if folder.is_dir() else []
        for page in pages:
            try:
                text = gzip.decompress(page.read_bytes()).decode("utf-8")
            except (OSError, UnicodeDecodeError):
                continue
            if text.isascii():
                skipped["ascii"] += 1
                continue
            for codec in CODECS:
                try:
                    data = text.encode(codec)
                except UnicodeEncodeError:
                    skipped["unencodable"] += 1
                    continue
                data = even_or_odd(data, counts[codec] % 2 == 0)
                (out / f"{lang}-{page.name[:-3]}.{codec}").write_bytes(data)
                counts[codec] += 1
    print(f"{out}: {counts} files; left out: {skipped}")


if __name__ == "__main__":
    main()
