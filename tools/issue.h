#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One finding of a linter: a 1-based position and the message shown for it.
struct Issue {
    int line = 1;
    int column = 1;
    QString message;

    bool operator==(const Issue &) const = default;
};

using IssueList = QList<Issue>;

// Which linters a check ran to the end, which are not installed, and why each of the
// others gave nothing ("ruff failed: exit status 2"). A linter counts as checked only
// when it ended by itself with a report that could be read. One stopped at its time-out
// is in `failed` and also in `timed_out`, since its own warning has told it already.
struct LintOutcome {
    QStringList checked;
    QStringList missing;
    QStringList failed;
    QStringList timed_out;
};
