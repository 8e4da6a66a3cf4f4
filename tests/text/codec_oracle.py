#!/usr/bin/env python3
"""Decodes and encodes the cases that tst_codecoracle writes, with Python's codecs.

Usage: codec_oracle.py CASE_DIR OUTPUT_JSON

CASE_DIR/bytes.txt holds one byte string per line and CASE_DIR/texts.txt one text per
line (as UTF-16LE, lone surrogates allowed), each written as "x" followed by hex so an
empty case is not an empty line. Texts in the output are hex of UTF-16LE.
"""
import json
import sys

CODECS = ["utf-8", "utf-8-sig", "utf-16", "utf-16-le", "utf-16-be", "utf-32",
          "utf-32-le", "utf-32-be", "ascii", "latin-1", "cp1252", "iso-8859-1"]


def read_cases(path):
    with open(path, encoding="ascii") as f:
        return [bytes.fromhex(line.strip()[1:]) for line in f if line.strip()]


def utf16_hex(text):
    return text.encode("utf-16-le", "surrogatepass").hex()


def decode_case(data, codec):
    result = {"replace": utf16_hex(data.decode(codec, "replace"))}
    try:
        result["strict"] = utf16_hex(data.decode(codec, "strict"))
        result["ok"] = True
    except UnicodeDecodeError as error:
        result["ok"] = False
        result["start"] = error.start
    return result


def main():
    case_dir, output = sys.argv[1], sys.argv[2]
    byte_cases = read_cases(case_dir + "/bytes.txt")
    texts = [b.decode("utf-16-le", "surrogatepass") for b in read_cases(case_dir + "/texts.txt")]
    report = {
        "decode": [{c: decode_case(data, c) for c in CODECS} for data in byte_cases],
        "encode": [{c: text.encode(c, "replace").hex() for c in CODECS} for text in texts],
    }
    with open(output, "w", encoding="ascii") as f:
        json.dump(report, f)


if __name__ == "__main__":
    main()
