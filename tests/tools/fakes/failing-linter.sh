#!/bin/sh
# A linter that fails the way FAKE_LINTER_FAILURE says, for the Syntax Check tests. It
# takes the linter's arguments and ignores them.
case "$FAKE_LINTER_FAILURE" in
status)  # a report, then an error of its own
    echo '{"generalDiagnostics": []}'
    echo 'Error: no configuration file found.' >&2
    echo 'a second line that is not shown' >&2
    exit 2 ;;
crash)  # half a report, then killed by a signal
    printf '{"generalDiagnostics": ['
    echo 'Segmentation fault' >&2
    kill -SEGV $$ ;;
garbage)  # a clean exit with text that is no report
    echo 'Welcome! Run with --help for help.'
    exit 0 ;;
nothing)  # no output at all
    exit 1 ;;
not-utf8)
    printf '{"generalDiagnostics": [{"message": "\377"}]}'
    exit 1 ;;
flood)  # an endless report, past any cap
    printf '{"generalDiagnostics": ['
    yes '{"message": "again"},'
    ;;
flood-errors)  # an endless error output
    yes 'error: again' >&2
    ;;
*)
    echo "unknown FAKE_LINTER_FAILURE: $FAKE_LINTER_FAILURE" >&2
    exit 99 ;;
esac
