#pragma once

#include <QByteArray>
#include <QString>

// Gives back the memory of a big text on a thread of its own. The system takes tens of
// milliseconds to take back the pages of a text of hundreds of megabytes, longer than
// the window's thread may stop for; a small text is released at once.
class BackgroundRelease
{
public:
    static constexpr qsizetype MinimumCharacters = 4 * 1024 * 1024;
    static void release(QString text);
    static void release(QByteArray bytes);
};
