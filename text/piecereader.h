#pragma once

#include "text/readreport.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// A file read for editing: detected, decoded with replacement and cleaned as
// EditorMain::_normalize_line_endings does, with what the cleaning changed. Touches no
// widget, so a big file is read on a thread of its own.
struct OpenedText {
    bool ok = false;
    QString error;
    QString codec;
    QString text;          // empty when the text went to a sink in pieces
    ReadReport report;
    qsizetype lines = 0;   // counted when read in pieces only
    bool stopped = false;  // the stop flag ended the read before its end
    bool grew = false;     // the file was longer than its size when the open began
};

// Reads and decodes a file whole, in the codec detection chose on its bytes.
OpenedText read_for_editing(const QString &path);

// The beginning of a big file, for its first screen while the whole is read: bytes up to
// the last line break in the first head_bytes, decoded as they alone would be and cut
// after their last decoded line break, so nothing half read (a split character, a
// carriage return without its line feed) is in it. Empty when no head is worth showing.
struct HeadText {
    QString text;
    qint64 bytes = 0;   // how many of the file's bytes it came from
};

constexpr qint64 HeadBytes = 64 * 1024;

HeadText read_head_for_editing(const QString &path, qint64 head_bytes = HeadBytes);

// How a text is read in pieces: each piece ends after a line break byte, so no
// character, CR LF pair or ill-formed sequence is ever split and the pieces together
// are exactly the text a decode of the whole would give. UTF-16 and UTF-32 are decoded
// whole and handed over as one piece.
struct PieceRead {
    qsizetype piece_bytes = 8 * 1024 * 1024;   // of the file's bytes, before the line end
    QString codec;                             // empty: detected from the bytes
    // Takes each piece, decoded and cleaned, in order.
    std::function<void(QString piece)> sink;
    // Looked at between reads of the file and before each piece: once set, the file is
    // read no further and no more pieces come.
    const std::atomic<bool> *stop = nullptr;
    // A file is read this many bytes at a time, so a stop is seen within one read.
    qsizetype read_bytes = 8 * 1024 * 1024;
    // The file's size when the open began; no more is read (a log being written would
    // otherwise be read without end). Negative: its size once opened.
    qint64 size_limit = -1;
    // Told the bytes read so far after each read of the file.
    std::function<void(qint64 bytes)> on_read;
};

// The counts of the whole (codec, report, lines) come in the result; its text is empty.
OpenedText read_in_pieces(QByteArray bytes, const PieceRead &how);
// A file that grew beyond size_limit is read up to its last line break within the limit,
// and the result says it grew.
OpenedText read_in_pieces(const QString &path, const PieceRead &how);
