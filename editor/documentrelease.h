#pragma once

#include <QtGlobal>

class QTextDocument;

// Frees a big document away from the window's thread. Freeing the lines of a document of
// hundreds of megabytes takes the thread a long while; the document is handed to a thread
// of its own instead once its editor is gone (or freed at once when no thread can be
// started), and the freed memory is then given back to the system, which the allocator
// would otherwise keep for later.
class DocumentRelease
{
public:
    // Documents from this many characters on go to a thread of their own; smaller ones
    // are deleted at once.
    static constexpr qsizetype MinimumCharacters = 4 * 1024 * 1024;

    // Takes the document, which must have no parent and no editor any more, nor any
    // cursor or object of the window's thread that refers to it.
    static void release(QTextDocument *document);
    // Gives the allocator's free memory back to the system (glibc only; elsewhere a no-op).
    static void trim_heap();
};
