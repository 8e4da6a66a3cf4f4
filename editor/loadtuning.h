#pragma once

#include <QtGlobal>

// The sizes at which big texts are loaded, read and highlighted in parts. The window
// holds one and hands it to what it makes; tests lower the sizes on their own window so
// that small texts come in many parts, and a benchmark raises threshold to measure the
// one-shot load on the same path.
struct LoadTuning {
    // Texts of at least this many characters (files of this many bytes) load in slices;
    // smaller ones at once.
    qsizetype threshold = 4 * 1024 * 1024;
    // A big file is read, decoded and handed to its loader this many bytes at a time.
    qsizetype read_piece_bytes = 8 * 1024 * 1024;
    // The Python highlighter's first pass over a document runs in slices of about this
    // many characters.
    qsizetype highlight_slice_chars = 256 * 1024;
    // In an editor, a document bigger than highlight_slice_chars (or still loading) is
    // coloured only where it is shown, and at most this many lines keep their formats.
    qsizetype highlight_kept_lines = 2000;
};
