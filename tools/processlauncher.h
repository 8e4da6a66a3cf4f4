#pragma once

#include <QString>
#include <QStringList>

// What a start without waiting came to. `not_found` is set only when the program cannot
// be found on the executable search path; any other failure to start leaves it clear and
// says why in `error`.
struct LaunchResult {
    bool started = false;
    bool not_found = false;
    QString error;
    qint64 pid = 0;
};

// Starts a program and does not wait for it: the started process runs on its own and
// outlives the command that started it. The program calls this class as it is; tests
// install a subclass that records each launch and answers from a script.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // program by its bare name, found through the executable search path; an empty
    // working_dir keeps the program's own. native_arguments, when not empty, is the
    // command line after the program name exactly as the program must read it (Windows
    // only, where the receiving program parses its own command line); on other systems
    // such a launch is refused.
    virtual LaunchResult start_detached(const QString &program, const QStringList &args,
                                        const QString &working_dir,
                                        const QString &native_arguments = QString());
};
