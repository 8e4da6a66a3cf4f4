/*
 * Estimates the bytes an edit needs and tests by a trial allocation whether that many can be had.
 */
#include "text/memoryheadroom.h"

#include <cstdlib>
#include <limits>

bool MemoryHeadroom::fits(qint64 bytes)
{
    if (bytes <= 0)
        return true;
    // Where size_t has 32 bits, the cast below would cut a larger request down to a small one that
    // succeeds.
    if (quint64(bytes) > std::numeric_limits<size_t>::max())
        return false;
    void *block = std::malloc(size_t(bytes));
    std::free(block);
    return block != nullptr;
}

qint64 MemoryHeadroom::edit_estimate(qint64 documentChars, qint64 charsAdded, qint64 blocksRemoved,
                                     qint64 blocksAdded)
{
    // Adding 500 characters to 1000 counts 2000 bytes for the old buffer and 6000 for the grown
    // one, before lines and margin.
    const qint64 unit = qint64(sizeof(char16_t));
    const qint64 grown = documentChars + charsAdded;
    return unit * documentChars + 2 * unit * grown + RemovedLineBytes * blocksRemoved
           + AddedLineBytes * blocksAdded + Margin;
}

qint64 MemoryHeadroom::line_breaks(QStringView text)
{
    return text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r')) + text.count(QChar::ParagraphSeparator);
}
