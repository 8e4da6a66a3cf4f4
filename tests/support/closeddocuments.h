#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

// A closed editor's big document is freed one turn of the event loop after the editor,
// on a pool thread. A test that ends before that turn would leave it for the leak checker
// to report: its cleanup takes the turn and waits for the pool.
inline void free_closed_documents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
}
