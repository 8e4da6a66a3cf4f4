#pragma once

#include "editor/codeeditor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>

// Runs the event loop until the editor's load has ended the way it ends in the program:
// its text all in, or the load stopped or failed and its tab gone. False when it has not
// ended within the time.
inline bool wait_until_loaded(CodeEditor *editor, int timeout_ms = 60000)
{
    const QPointer<CodeEditor> watched(editor);
    const QDeadlineTimer deadline(timeout_ms);
    while (watched && watched->is_loading() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A failed load's tab goes with deleteLater, which a bare loop of processEvents
        // outside exec() never carries out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return !watched || !watched->is_loading();
}
