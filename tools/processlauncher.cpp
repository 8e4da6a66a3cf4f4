#include "tools/processlauncher.h"

#include "tools/processrunner.h"

#include <QProcess>
#include <QStandardPaths>

LaunchResult ProcessLauncher::start_detached(const QString &program, const QStringList &args,
                                             const QString &working_dir,
                                             const QString &native_arguments)
{
    LaunchResult result;
    // QProcess reports one failure for a missing program and for one that would not run;
    // the search path tells the two apart.
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        result.not_found = true;
        result.error = QStringLiteral("%1: program not found").arg(program);
        return result;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    if (!working_dir.isEmpty())
        process.setWorkingDirectory(working_dir);
#ifdef Q_OS_WIN
    if (!native_arguments.isEmpty())
        process.setNativeArguments(native_arguments);
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->flags |= creation_flags_for(OsKind::Windows);
    });
#else
    if (!native_arguments.isEmpty()) {
        result.error = QStringLiteral("%1: a raw command line can only be passed on Windows")
                           .arg(program);
        return result;
    }
#endif
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        // Qt's text names the system call only ("execv: No such file or directory").
        result.error = QStringLiteral("%1: %2").arg(program, process.errorString());
        return result;
    }
    result.started = true;
    result.pid = pid;
    return result;
}
