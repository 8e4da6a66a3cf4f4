#pragma once

#include <QList>
#include <QString>

// One finding of a linter: a 1-based position and the message shown for it.
struct Issue {
    int line = 1;
    int column = 1;
    QString message;

    bool operator==(const Issue &) const = default;
};

using IssueList = QList<Issue>;
