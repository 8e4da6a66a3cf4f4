#pragma once

#include "text/backgroundwork.h"

#include <QCoreApplication>
#include <QEvent>

// A closed editor's big document is freed one turn of the event loop after the editor,
// on a thread of its own. A test that ends before that turn would leave it for the leak
// checker to report: its cleanup takes the turn and waits for that thread.
inline void free_closed_documents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    BackgroundWork::wait_for_all();
}
