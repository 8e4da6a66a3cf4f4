#pragma once

#include "tools/processlauncher.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A launcher for tests: it records every start it is asked for and starts nothing. A
// program listed in `present` starts; one in `failing` is there but will not start, with
// that error text; every other program counts as not found.
class RecordingLauncher : public ProcessLauncher {
public:
    struct Launch {
        QString program;
        QStringList args;
        QString working_dir;
        QString native_arguments;
    };

    QList<Launch> launches;
    QStringList present;
    QHash<QString, QString> failing;

    QStringList programs() const
    {
        QStringList out;
        for (const Launch &launch : launches)
            out << launch.program;
        return out;
    }

    LaunchResult start_detached(const QString &program, const QStringList &args,
                                const QString &working_dir, const QString &native_arguments) override
    {
        launches.append({program, args, working_dir, native_arguments});
        LaunchResult result;
        if (present.contains(program)) {
            result.started = true;
            result.pid = 4242;
        } else if (failing.contains(program)) {
            result.error = failing.value(program);
        } else {
            result.not_found = true;
            result.error = program + QStringLiteral(": program not found");
        }
        return result;
    }
};
