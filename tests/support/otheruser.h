#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// A child process that gives up root and becomes the unprivileged user nobody, for
// checks that root would pass by its rights alone.
namespace other_user {

constexpr uid_t Nobody = 65534;
constexpr int CouldNotBecomeNobody = 10;   // the child's exit code when setuid failed
constexpr int StillRoot = 11;              // ... when it is root after all

// Runs check() in a forked child as nobody (a child that is not root stays who it is);
// the child exits with check()'s result, 0 for a pass. Gives the exit code, or -1 when
// the fork failed or the child did not exit.
template <typename Check>
int exit_code_as_nobody(Check check)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(CouldNotBecomeNobody);
        if (::geteuid() == 0)
            ::_exit(StillRoot);
        ::_exit(check());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace other_user
