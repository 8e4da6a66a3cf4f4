/*
 * Checks how JSON text from pyright and ruff becomes a list of Issue values, how such a list is
 * sorted, which arguments each tool is started with, and which bytes the temporary copy of a text
 * holds. QtTest calls a slot ending in _data first, then runs the slot of the same name once per
 * row, which fetches its columns and makes one exact comparison. Expected lists are compared
 * element by element in order, so a dropped, extra or reordered issue fails the row. No linter is
 * started: the reports are literals in the rows.
 */
#include "tools/lintreport.h"

#include <QtTest>

// The linters' reports read as plain text: every default, every silent case, the order.

char *toString(const Issue &issue)
{
    // The message is filled in last, so a percent marker inside it is not taken for a placeholder
    // by a later arg call. QTest::toString returns a heap copy that QtTest frees after printing a
    // failed comparison.
    return QTest::toString(QStringLiteral("(%1, %2, \"%3\")").arg(issue.line).arg(issue.column).arg(issue.message));
}

// Test columns are stored by metatype, so addColumn and QFETCH need IssueList declared before the
// class uses them.
Q_DECLARE_METATYPE(IssueList)

namespace {

// Takes the inside of the list: one object, several separated by commas, or deliberately malformed
// entries.
QString pyright_report(const QString &entries)
{
    // A single arg call does not rescan the text it inserts, so entries may themselves contain %1
    // or %2.
    return QStringLiteral(R"({"version": "1.1", "generalDiagnostics": [%1], "summary": {}})").arg(entries);
}

} // namespace

class TstLintReport : public QObject {
    Q_OBJECT
private slots:
    void argument_lists()
    {
        // The path has a space and must stay one unquoted list element, as no shell splits the
        // arguments.
        QCOMPARE(LintReport::pyright_arguments(QStringLiteral("/t/a b.py")),
                 (QStringList{QStringLiteral("--outputjson"), QStringLiteral("/t/a b.py")}));
        QCOMPARE(LintReport::ruff_arguments(QStringLiteral("/t/a b.py")),
                 (QStringList{QStringLiteral("check"), QStringLiteral("--output-format=json"),
                              QStringLiteral("/t/a b.py")}));
    }

    void pyright_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<IssueList>("issues");
        const QString full = QStringLiteral(
            R"({"severity": "warning", "message": "m", "rule": "reportX", "range": {"start": {"line": 4, "character": 7}}})");
        QTest::newRow("complete entry, positions made 1-based")
            << pyright_report(full) << IssueList{{5, 8, QStringLiteral("[pyright:warning] m (reportX)")}};
        QTest::newRow("no range gives line 1 column 1")
            << pyright_report(QStringLiteral(R"({"severity": "error", "message": "m"})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:error] m")}};
        // This entry also lacks a severity, which falls back to "error".
        QTest::newRow("range without start")
            << pyright_report(QStringLiteral(R"({"message": "m", "range": {}})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:error] m")}};
        QTest::newRow("start without line or character")
            << pyright_report(QStringLiteral(R"({"message": "m", "range": {"start": {}}})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:error] m")}};
        QTest::newRow("line 0 becomes line 1, character 0 column 1")
            << pyright_report(QStringLiteral(R"({"message": "m", "range": {"start": {"line": 0, "character": 0}}})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:error] m")}};
        QTest::newRow("every text member missing")
            << pyright_report(QStringLiteral("{}"))
            << IssueList{{1, 1, QStringLiteral("[pyright:error] Unknown error")}};
        QTest::newRow("empty rule adds no suffix")
            << pyright_report(QStringLiteral(R"({"severity": "information", "message": "m", "rule": ""})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:information] m")}};
        // For text members null equals absent; a null range is treated differently, see the row
        // further down.
        QTest::newRow("null members take their defaults")
            << pyright_report(QStringLiteral(R"({"severity": null, "message": null, "rule": null})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:error] Unknown error")}};
        QTest::newRow("a number as text is written out")
            << pyright_report(QStringLiteral(R"({"severity": 2, "message": "m", "rule": 7})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:2] m (7)")}};
        QTest::newRow("a fractional or text position counts as missing")
            << pyright_report(QStringLiteral(R"({"message": "m", "range": {"start": {"line": 2.5, "character": "3"}}})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:error] m")}};
        QTest::newRow("a whole number written with a fraction is whole")
            << pyright_report(QStringLiteral(R"({"message": "m", "range": {"start": {"line": 2.0, "character": 3}}})"))
            << IssueList{{3, 4, QStringLiteral("[pyright:error] m")}};
        // Inside the raw string \n is a JSON escape of two characters; the expected text holds the
        // real newline the parser makes of it.
        QTest::newRow("a message with a newline and percent signs is kept")
            << pyright_report(QStringLiteral(R"({"message": "a %1\n  b %2"})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:error] a %1\n  b %2")}};
        QTest::newRow("report order kept")
            << pyright_report(QStringLiteral(
                   R"({"message": "b", "range": {"start": {"line": 9, "character": 0}}}, {"message": "a", "range": {"start": {"line": 1, "character": 0}}})"))
            << IssueList{{10, 1, QStringLiteral("[pyright:error] b")}, {2, 1, QStringLiteral("[pyright:error] a")}};
        // Stopping differs from skipping: "a", read before the 3, is kept, while the valid "b"
        // after it is lost.
        QTest::newRow("a non-object entry stops the reading")
            << pyright_report(QStringLiteral(R"({"message": "a"}, 3, {"message": "b"})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:error] a")}};
        QTest::newRow("a range that is not an object stops the reading")
            << pyright_report(QStringLiteral(R"({"message": "a"}, {"message": "b", "range": [1]}, {"message": "c"})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:error] a")}};
        // Only an absent range gets the default position; a null one counts as a wrong type and
        // ends the reading.
        QTest::newRow("a null range stops the reading")
            << pyright_report(QStringLiteral(R"({"message": "a"}, {"message": "b", "range": null})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:error] a")}};
        QTest::newRow("a start that is not an object stops the reading")
            << pyright_report(QStringLiteral(R"({"message": "a"}, {"message": "b", "range": {"start": "x"}})"))
            << IssueList{{1, 1, QStringLiteral("[pyright:error] a")}};
        // From here on the document itself is unusable, and the result is an empty list.
        QTest::newRow("generalDiagnostics not a list") << QStringLiteral(R"({"generalDiagnostics": {}})") << IssueList{};
        QTest::newRow("no generalDiagnostics") << QStringLiteral(R"({"summary": {}})") << IssueList{};
        QTest::newRow("a list instead of an object") << QStringLiteral(R"([{"message": "m"}])") << IssueList{};
        QTest::newRow("not JSON") << QStringLiteral("Error: something went wrong") << IssueList{};
        QTest::newRow("no output") << QString() << IssueList{};
        // Cutting three characters removes the closing {}} and leaves the "a" entry intact, yet
        // nothing is salvaged from a document that does not parse.
        QTest::newRow("truncated JSON") << pyright_report(QStringLiteral(R"({"message": "a"})")).chopped(3) << IssueList{};
        QTest::newRow("a bare number") << QStringLiteral("42") << IssueList{};
    }
    void pyright()
    {
        // QFETCH looks the column up by variable name, so these names must match the strings given
        // to addColumn.
        QFETCH(QString, json);
        QFETCH(IssueList, issues);
        QCOMPARE(LintReport::parse_pyright(json), issues);
    }

    void ruff_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<IssueList>("issues");
        // Row 1 and column 8 pass through unchanged, without the added one that pyright positions
        // get.
        QTest::newRow("complete entry, positions as given")
            << QStringLiteral(R"([{"code": "F401", "message": "`os` imported but unused", "location": {"row": 1, "column": 8}, "end_location": {}}])")
            << IssueList{{1, 8, QStringLiteral("[ruff:F401] `os` imported but unused")}};
        // The brackets are always written for ruff, whereas a missing pyright rule drops its
        // parentheses too.
        QTest::newRow("no code leaves the brackets empty")
            << QStringLiteral(R"([{"message": "m", "location": {"row": 2, "column": 3}}])")
            << IssueList{{2, 3, QStringLiteral("[ruff:] m")}};
        QTest::newRow("null code is empty too")
            << QStringLiteral(R"([{"code": null, "message": "m"}])") << IssueList{{1, 1, QStringLiteral("[ruff:] m")}};
        QTest::newRow("no message")
            << QStringLiteral(R"([{"code": "E1", "location": {"row": 2, "column": 3}}])")
            << IssueList{{2, 3, QStringLiteral("[ruff:E1] Unknown error")}};
        QTest::newRow("no location gives line 1 column 1")
            << QStringLiteral(R"([{"code": "E1", "message": "m"}])") << IssueList{{1, 1, QStringLiteral("[ruff:E1] m")}};
        QTest::newRow("location without row or column")
            << QStringLiteral(R"([{"code": "E1", "message": "m", "location": {}}])")
            << IssueList{{1, 1, QStringLiteral("[ruff:E1] m")}};
        // The default of 1 stands in for an absent number only; a 0 that is present is neither
        // replaced nor raised.
        QTest::newRow("row 0 stays 0")
            << QStringLiteral(R"([{"code": "E1", "message": "m", "location": {"row": 0, "column": 0}}])")
            << IssueList{{0, 0, QStringLiteral("[ruff:E1] m")}};
        QTest::newRow("empty entry") << QStringLiteral("[{}]") << IssueList{{1, 1, QStringLiteral("[ruff:] Unknown error")}};
        QTest::newRow("a non-object entry stops the reading")
            << QStringLiteral(R"([{"code": "A"}, "x", {"code": "B"}])") << IssueList{{1, 1, QStringLiteral("[ruff:A] Unknown error")}};
        // As with a bad pyright range, "A" survives while "B" and "C" are both lost.
        QTest::newRow("a location that is not an object stops the reading")
            << QStringLiteral(R"([{"code": "A"}, {"code": "B", "location": 5}, {"code": "C"}])")
            << IssueList{{1, 1, QStringLiteral("[ruff:A] Unknown error")}};
        // The top level is the reverse of pyright's: here a list is required and an object yields
        // nothing.
        QTest::newRow("an object instead of a list") << QStringLiteral(R"({"code": "A"})") << IssueList{};
        QTest::newRow("empty list") << QStringLiteral("[]") << IssueList{};
        QTest::newRow("not JSON") << QStringLiteral("ruff: error: unexpected argument") << IssueList{};
        QTest::newRow("no output") << QString() << IssueList{};
    }
    void ruff()
    {
        QFETCH(QString, json);
        QFETCH(IssueList, issues);
        QCOMPARE(LintReport::parse_ruff(json), issues);
    }

    void sort_is_stable_by_line_then_column()
    {
        // Three issues share (1, 5) and two share (3, 1), so the result shows whether ties keep
        // their input order.
        IssueList issues{{3, 1, QStringLiteral("p1")}, {1, 5, QStringLiteral("p2")}, {1, 5, QStringLiteral("p3")},
                         {1, 2, QStringLiteral("p4")}, {3, 1, QStringLiteral("r1")}, {1, 5, QStringLiteral("r2")},
                         {0, 9, QStringLiteral("r3")}};
        LintReport::sort_issues(issues);
        QStringList order;
        for (const Issue &issue : issues)
            order << issue.message;
        QCOMPARE(order, (QStringList{"r3", "p4", "p2", "p3", "r2", "p1", "r1"}));
    }

    void temporary_copy_bytes_data()
    {
        QTest::addColumn<QString>("text");
        // The kind travels as int, which QtTest already knows, so OsKind needs no metatype
        // declaration; the test slot casts it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("LF stays LF elsewhere") << QStringLiteral("a\nb\n") << int(OsKind::Other) << QByteArray("a\nb\n");
        QTest::newRow("LF on macOS") << QStringLiteral("a\nb") << int(OsKind::MacOS) << QByteArray("a\nb");
        // Each LF grows by one byte, including the final one, so four characters become six bytes.
        QTest::newRow("CR LF on Windows") << QStringLiteral("a\nb\n") << int(OsKind::Windows) << QByteArray("a\r\nb\r\n");
        // The accented letter takes two bytes and the euro sign three. The expected bytes begin
        // directly with c3a9, so a leading mark would fail the comparison.
        QTest::newRow("UTF-8 without a byte-order mark")
            << QStringLiteral("é = '\u20ac'") << int(OsKind::Other) << QByteArray::fromHex("c3a9203d2027e282ac27");
    }
    void temporary_copy_bytes()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QCOMPARE(LintReport::temporary_copy_bytes(text, OsKind(kind)), bytes);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TstLintReport)
#include "tst_lintreport.moc"
