#include "text/backgroundrelease.h"

#include <QThreadPool>

#include <utility>

void BackgroundRelease::release(QString text)
{
    // Shared with other holders, the text outlives this call anyway.
    if (text.size() < MinimumCharacters || !text.isDetached())
        return;
    QThreadPool::globalInstance()->start([held = std::move(text)]() mutable { held = QString(); });
}
