#pragma once

#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

// True when the process is gone, or is a zombie waiting for its new parent to reap it:
// either way it runs no more.
inline bool process_gone(qint64 pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}
