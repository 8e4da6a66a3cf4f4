#pragma once

#include "text/lineends.h"
#include "text/textcleaner.h"
#include "text/textcodec.h"

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <functional>

// Characters taken out of the document, encoded and written at a time by Save.
constexpr qsizetype SaveSliceChars = 1 << 20;

// One slice of a save: its text cleaned as saving cleans it, what the cleaning left
// out, what the codec lacks, and (when writing) its bytes.
struct SaveSlice {
    CleanCounts left_out;
    Unencodable lost;
    qsizetype lines = 0;            // line breaks in it
    qsizetype lines_to_first = 0;   // line breaks before its first unencodable character
    qsizetype carriage_returns = 0; // CRs in its text, alone or before LF: written as line breaks
    QByteArray bytes;
};

// What a save would lose, found in one pass over the document before anything is
// written: what its clean leaves out, and the characters its codec lacks.
struct SaveCheck {
    CleanCounts dropped;
    qsizetype unencodable = 0;     // in code points
    char32_t first_unencodable = 0;
    qsizetype first_unencodable_line = 0;
    qsizetype lines_before = 0;    // line breaks in the slices checked so far
    qsizetype carriage_returns = 0;
    // What a slice adds: what its clean leaves out, the characters the codec lacks and
    // the line of the first of them.
    void add(const SaveSlice &slice);
    // Every character goes out as itself: nothing left out or replaced by "?", no CR made
    // a line break. Decoded again with its codec, the file gives back the text (its line
    // breaks as LF, whichever line end Save wrote).
    bool reads_back_as_text() const
    {
        return unencodable == 0 && carriage_returns == 0 && dropped == CleanCounts{};
    }
};

// How a text is cut and prepared for a save.
struct SaveSlicing {
    qsizetype slice_chars = SaveSliceChars;
    bool encode = true;   // false: checked only, no bytes
    LineEnd line_end = LineEnd::Lf;   // what each line break is written as
    int threads = 0;      // slices prepared at once; 0: one a processor, at most eight
    // Called before each slice is prepared, with its index and whether on a thread of its
    // own; a std::bad_alloc thrown from it is memory running out there.
    std::function<void(qsizetype slice, bool own_thread)> before_slice;
};

struct SlicingResult {
    bool complete = false;    // every slice was taken
    qsizetype one_by_one = 0; // slices prepared on the caller's thread
};

// text: the document's raw text, its blocks separated by U+2029. Cut into slices, a
// surrogate pair or a CR LF never split between two.
QList<QStringView> save_slices(QStringView text, qsizetype slice_chars = SaveSliceChars);
SaveSlice prepare_slice(QStringView piece, const TextCodec &codec, bool encode, LineEnd end = LineEnd::Lf);
// Prepares the slices on several threads at once and hands them to take() in their
// order, each as soon as it and those before it are ready: the file is written while
// the slices after are still being encoded. When memory runs short for that (each
// thread needs its own), the slices not yet taken are prepared one by one on this
// thread instead, so a save that fits in memory slice by slice still succeeds. Stops
// when take() says false. Memory running out one by one throws std::bad_alloc.
SlicingResult for_each_save_slice(QStringView text, const TextCodec &codec, const SaveSlicing &how,
                                  const std::function<bool(SaveSlice &&)> &take);
// The check of the whole text, without encoding it.
SaveCheck check_save(QStringView text, const TextCodec &codec, qsizetype slice_chars = SaveSliceChars);
