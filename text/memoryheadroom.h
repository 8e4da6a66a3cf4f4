#pragma once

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

    // What replacing charsRemoved characters of a document of documentChars with
    // charsAdded new ones needs, in bytes, as an estimate: the document keeps its text in
    // one append-only buffer (removed text stays for Undo) that grows by reallocation, so
    // the old buffer and one of twice the grown text can be held at once; on top, the
    // blocks and layouts of the new lines and a margin.
    static qint64 edit_estimate(qint64 documentChars, qint64 charsAdded);

    static constexpr qint64 Margin = qint64(16) << 20;
};
