/*
 * Builds the linters' argument lists and turns their JSON reports into issues whose positions
 * count from 1. Data runs one way: the arguments start a linter, its standard output goes to the
 * matching parser, and the caller sorts the joined issues at the end. Both parsers share the
 * helpers at the top, which settle how missing or oddly typed members are read. No state is kept
 * between calls.
 */
#include "tools/lintreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// A text member: a string as it stands, a missing or null member the fallback, and any
// other value (a number, true, a list) its JSON text, so nothing the linter said is lost.
QString text_member(const QJsonObject &object, const QString &key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return fallback;
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers below 1e15 fit qint64 exactly, so the cast loses nothing. Others get 17
        // significant digits, enough to tell any two doubles apart.
        if (std::trunc(number) == number && std::abs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return fallback;
}

// A position member that is a whole number within range; anything else (missing, a
// fraction, a string, null) counts as missing.
std::optional<int> whole_member(const QJsonObject &object, const QString &key, int offset)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number)
        return std::nullopt;
    // Added as a double, so the range is tested before the conversion to int: 2147483647 with
    // offset 1 gives 2147483648, which is refused instead of overflowing.
    const double shifted = number + offset;
    if (shifted < std::numeric_limits<int>::min() || shifted > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(shifted);
}

// Parses a report; a value of a shape neither linter writes comes back undefined.
QJsonValue parse(const QString &json)
{
    // Empty output and text after the JSON value are parse errors too, so both come back undefined
    // and the parsers report that there was no report.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue(QJsonValue::Undefined);
}

// The member `key` when absent (nullopt inside: use defaults), an object, or something
// else (an empty optional outside: stop reading).
std::optional<std::optional<QJsonObject>> object_member(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // An explicit null is not undefined: it fails the object test below and ends the reading,
    // while an absent member lets it go on.
    if (value.isUndefined())
        return std::optional<QJsonObject>();
    if (!value.isObject())
        return std::nullopt;
    return std::optional<QJsonObject>(value.toObject());
}

} // namespace

namespace LintReport {

QStringList pyright_arguments(const QString &file_path)
{
    // The parser needs JSON; without this flag the output would not parse and run_linter would
    // note the run as failed.
    return {QStringLiteral("--outputjson"), file_path};
}

QStringList ruff_arguments(const QString &file_path)
{
    return {QStringLiteral("check"), QStringLiteral("--output-format=json"), file_path};
}

IssueList parse_pyright(const QString &json, bool *is_report)
{
    IssueList issues;
    const QJsonValue report = parse(json);
    // toObject() of an array or an undefined value is an empty object, so this lookup is undefined
    // then and needs no check first.
    const QJsonValue diagnostics = report.toObject().value(QStringLiteral("generalDiagnostics"));
    // Set before the early return, so the caller gets an answer either way. An empty diagnostics
    // array still counts as a report, which is how a file without issues differs from unusable
    // output.
    if (is_report)
        *is_report = report.isObject() && diagnostics.isArray();
    if (!report.isObject() || !diagnostics.isArray())
        return issues;
    for (const QJsonValue &entry : diagnostics.toArray()) {
        if (!entry.isObject())
            break;
        const QJsonObject diagnostic = entry.toObject();
        const auto range = object_member(diagnostic, QStringLiteral("range"));
        if (!range)
            break;
        std::optional<QJsonObject> start;
        // The outer optional was tested above; this tests the inner one, which must hold an object
        // before the double dereference.
        if (*range) {
            const auto member = object_member(**range, QStringLiteral("start"));
            if (!member)
                break;
            start = *member;
        }
        Issue issue;
        if (start) {
            issue.line = whole_member(*start, QStringLiteral("line"), 1).value_or(1);
            issue.column = whole_member(*start, QStringLiteral("character"), 1).value_or(1);
        }
        const QString severity = text_member(diagnostic, QStringLiteral("severity"), QStringLiteral("error"));
        const QString message = text_member(diagnostic, QStringLiteral("message"), QStringLiteral("Unknown error"));
        const QString rule = text_member(diagnostic, QStringLiteral("rule"), QString());
        // Both texts go in with one arg call, so a "%1" or "%2" inside a message stays as it is.
        issue.message = QStringLiteral("[pyright:%1] %2").arg(severity, message);
        if (!rule.isEmpty())
            issue.message += QStringLiteral(" (%1)").arg(rule);
        issues.append(issue);
    }
    return issues;
}

IssueList parse_ruff(const QString &json, bool *is_report)
{
    IssueList issues;
    const QJsonValue report = parse(json);
    if (is_report)
        *is_report = report.isArray();
    if (!report.isArray())
        return issues;
    for (const QJsonValue &entry : report.toArray()) {
        if (!entry.isObject())
            break;
        const QJsonObject diagnostic = entry.toObject();
        const auto location = object_member(diagnostic, QStringLiteral("location"));
        if (!location)
            break;
        Issue issue;
        if (*location) {
            // ruff's positions already count from 1, hence offset 0.
            issue.line = whole_member(**location, QStringLiteral("row"), 0).value_or(1);
            issue.column = whole_member(**location, QStringLiteral("column"), 0).value_or(1);
        }
        // A null or missing code leaves the brackets as "[ruff:]".
        const QString code = text_member(diagnostic, QStringLiteral("code"), QString());
        const QString message = text_member(diagnostic, QStringLiteral("message"), QStringLiteral("Unknown error"));
        issue.message = QStringLiteral("[ruff:%1] %2").arg(code, message);
        issues.append(issue);
    }
    return issues;
}

void sort_issues(IssueList &issues)
{
    // Columns matter only on equal lines: (3,5), (2,9), (3,1) becomes (2,9), (3,1), (3,5). The
    // comparison must stay strict, as std::stable_sort requires.
    std::stable_sort(issues.begin(), issues.end(), [](const Issue &a, const Issue &b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
}

QByteArray temporary_copy_bytes(const QString &text, OsKind kind)
{
    QByteArray bytes = text.toUtf8();
    // Expects LF alone between lines, since each LF gains a CR whatever stands before it. The
    // number of lines stays the same, so reported lines still match the editor's text.
    if (kind == OsKind::Windows)
        bytes.replace("\n", "\r\n");
    return bytes;
}

} // namespace LintReport
