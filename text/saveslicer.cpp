/*
 * Turns the document's raw text into cleaned, optionally encoded slices and hands them to a
 * callback in document order. The text is first cut into views, each of which is then prepared
 * independently, on threads of its own while memory and threads last and otherwise on the
 * caller's. A check before saving takes the same path with encoding off and folds the slices into
 * running totals.
 */
#include "text/saveslicer.h"

#include <algorithm>
#include <deque>
#include <future>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace {

qsizetype count_breaks(QStringView text)
{
    return std::count(text.begin(), text.end(), QLatin1Char('\n'));
}

SaveSlice prepare_with(const SaveSlicing &how, qsizetype index, QStringView piece, const TextCodec &codec,
                       bool own_thread)
{
    if (how.before_slice)
        how.before_slice(index, own_thread);
    return prepare_slice(piece, codec, how.encode, how.line_end);
}

size_t threads_for(const SaveSlicing &how)
{
    if (how.threads > 0)
        return size_t(how.threads);
    // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 1, which
    // keeps all the work on the caller's thread.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

} // namespace

// Slices must come in document order, because lines_before is the offset of the next one. If
// earlier slices held 10 breaks and this one has 3 before its first lost character, the line is 10
// + 3 + 1 = 14.
void SaveCheck::add(const SaveSlice &slice)
{
    dropped += slice.left_out;
    if (slice.lost.count > 0 && unencodable == 0) {
        first_unencodable = slice.lost.first;
        first_unencodable_line = lines_before + slice.lines_to_first + 1;
    }
    unencodable += slice.lost.count;
    lines_before += slice.lines;
    carriage_returns += slice.carriage_returns;
}

SaveSlice prepare_slice(QStringView piece, const TextCodec &codec, bool encode, LineEnd end)
{
    SaveSlice slice;
    // The document's raw text separates its blocks with U+2029: line breaks in the file.
    QString lines = TextCleaner::block_separators_to_line_breaks(piece.toString());
    LineEndCounts ends;
    QString text = TextCleaner::normalize_line_endings(std::move(lines), &slice.left_out, &ends);
    slice.carriage_returns = ends.crlf + ends.cr;
    slice.lost = codec.unencodable(text);
    slice.lines = count_breaks(text);
    // first_index counts in the normalized text, so this has to run before the text is moved away
    // below.
    if (slice.lost.count > 0)
        slice.lines_to_first = count_breaks(QStringView(text).first(slice.lost.first_index));
    if (encode)
        slice.bytes = end == LineEnd::Lf ? codec.encode(text) : codec.encode(with_line_ends(std::move(text), end, slice.lines));
    return slice;
}

QList<QStringView> save_slices(QStringView text, qsizetype slice_chars)
{
    QList<QStringView> slices;
    // At least two, so that stepping back by one below still leaves a character and the loop
    // advances.
    const qsizetype size = qMax<qsizetype>(2, slice_chars);
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = qMin(text.size(), from + size);
        // With a size of 3, "ab\r\n" is cut into "ab" and "\r\n".
        if (to < text.size() && (text.at(to - 1).isHighSurrogate() || text.at(to - 1) == QLatin1Char('\r')))
            --to;
        slices.append(text.sliced(from, to - from));
        from = to;
    }
    return slices;
}

SlicingResult for_each_save_slice(QStringView text, const TextCodec &codec, const SaveSlicing &how,
                                  const std::function<bool(SaveSlice &&)> &take)
{
    SlicingResult result;
    const QList<QStringView> slices = save_slices(text, how.slice_chars);
    const size_t ahead = threads_for(how);
    bool parallel = ahead > 1;
    // Slices being prepared, from slices[taken] on; a future dropped from here waits for
    // its thread as it goes.
    std::deque<std::future<SaveSlice>> pending;
    for (qsizetype taken = 0; taken < slices.size(); ++taken) {
        std::optional<SaveSlice> slice;
        try {
            // pending holds consecutive slices starting at taken: with taken 2 and three pending
            // (2, 3, 4), the next to start is 5.
            while (parallel && taken + qsizetype(pending.size()) < slices.size() && pending.size() < ahead) {
                const qsizetype index = taken + qsizetype(pending.size());
                pending.push_back(std::async(std::launch::async, prepare_with, std::cref(how), index,
                                             slices[index], std::cref(codec), true));
            }
            if (!pending.empty()) {
                slice = pending.front().get();
                pending.pop_front();
            }
        } catch (const std::bad_alloc &) {
            parallel = false;
        } catch (const std::system_error &) {   // no thread could be started
            parallel = false;
        }
        // Reached when running serially or after a failure above. Clearing waits for the running
        // threads and frees their results before this slice is tried again; slices dropped here
        // are prepared anew in later rounds, since parallel stays false.
        if (!slice) {
            pending.clear();
            slice = prepare_with(how, taken, slices[taken], codec, false);
            ++result.one_by_one;
        }
        if (!take(std::move(*slice)))
            return result;
    }
    result.complete = true;
    return result;
}

SaveCheck check_save(QStringView text, const TextCodec &codec, qsizetype slice_chars)
{
    SaveCheck check;
    SaveSlicing how;
    how.slice_chars = slice_chars;
    how.encode = false;
    for_each_save_slice(text, codec, how, [&](SaveSlice &&slice) {
        check.add(slice);
        return true;
    });
    return check;
}
