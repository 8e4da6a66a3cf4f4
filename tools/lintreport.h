#pragma once

#include "tools/issue.h"
#include "tools/oskind.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The linters' command lines and the reading of their JSON reports, free of processes
// and widgets so that each rule can be checked with plain text.
namespace LintReport {

// Argument lists after the program name.
QStringList pyright_arguments(const QString &file_path);
QStringList ruff_arguments(const QString &file_path);

// The issues of a report on standard output, in report order. Text that is not JSON, or
// JSON of another shape, gives none; an entry (or its position object) that is not an
// object ends the reading there, keeping the issues taken before it. `is_report`, when
// given, tells whether the text was a report of the linter's shape at all.
IssueList parse_pyright(const QString &json, bool *is_report = nullptr);
IssueList parse_ruff(const QString &json, bool *is_report = nullptr);

// Sorts by (line, column); at equal positions the earlier entry stays ahead, so
// pyright's issues, listed first, stay ahead of ruff's.
void sort_issues(IssueList &issues);

// The bytes of the temporary copy a linter reads: UTF-8 without a byte-order mark, with
// the system's native line ends.
QByteArray temporary_copy_bytes(const QString &text, OsKind kind);

} // namespace LintReport
