#include "editor/documentrelease.h"

#include "text/backgroundwork.h"

#include <QTextDocument>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void DocumentRelease::release(QTextDocument *document)
{
    if (!document)
        return;
    if (document->characterCount() < MinimumCharacters) {
        delete document;
        return;
    }
    // Nothing may reach it from here on: no signal, no event of this thread.
    document->blockSignals(true);
    document->disconnect();
    document->moveToThread(nullptr);
    BackgroundWork::run([document] {
        delete document;
        trim_heap();
    });
}

void DocumentRelease::trim_heap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
