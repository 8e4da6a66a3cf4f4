#pragma once

#include <QStringView>
#include <QtGlobal>

// Whether an edit of a QTextDocument is likely to find the memory it needs. Qt's text
// document is not safe against a failed allocation in the middle of an edit (its undo
// stack and piece table can be left half-changed, and a later access crashes), so a big
// edit asks first and is refused when the answer is no.
class MemoryHeadroom {
public:
    // Whether bytes can be allocated now: the block is asked of malloc and given back at
    // once, its pages never touched. It fails where the address-space limit or the
    // kernel's overcommit check would fail the edit's own allocations.
    static bool fits(qint64 bytes);

    // What replacing blocksRemoved lines of a document of documentChars with charsAdded
    // new characters in blocksAdded lines needs, in bytes, as an estimate: the document
    // keeps its text in one append-only buffer (removed text stays for Undo) that grows
    // by reallocation, so the old buffer and one of twice the grown text can be held at
    // once; each line removed leaves an undo command, each line added a block and its
    // undo command (both in lists that grow by doubling); and a margin.
    static qint64 edit_estimate(qint64 documentChars, qint64 charsAdded, qint64 blocksRemoved, qint64 blocksAdded);
    // The lines a text makes when it is put into a document: one for each break in it
    // (LF, CR and the paragraph separator each count, so CR LF counts twice).
    static qint64 line_breaks(QStringView text);

    static constexpr qint64 Margin = qint64(16) << 20;
    // Measured with Qt 6.4: a line removed costs 64 bytes of resident memory and one
    // added 75, but replacing 2.7 M short lines took 1.35 GB of address space (lists
    // grown by reallocation hold old and new at once, and the layouts of the lines in
    // view come on top), about 500 bytes a line.
    static constexpr qint64 RemovedLineBytes = 192;
    static constexpr qint64 AddedLineBytes = 320;
};
