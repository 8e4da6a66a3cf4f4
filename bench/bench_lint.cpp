// What a Syntax Check costs around the linters on a big document: the temporary copy, the
// reading of a long report, the marks, the jump, and the issues table, for a
// 1,000,000-line document. The baseline, measured in the same run, is putting that
// document into a tab; every other figure is given as a ratio of it.
//
//   bench_lint

#include "editor/codeeditor.h"
#include "tools/issuestabledialog.h"
#include "tools/lintreport.h"
#include "window/editormain.h"

#include "bench/benchsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryFile>

#include <cstdio>

namespace {

QString python_lines(int count)
{
    QString text;
    text.reserve(qsizetype(count) * 40);
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("value_%1: int = compute(%1, 'text')  # note\n").arg(i);
    return text;
}

QString pyright_report(int entries, int lines)
{
    QString json = QStringLiteral(R"({"version": "1", "generalDiagnostics": [)");
    for (int i = 0; i < entries; ++i) {
        if (i)
            json += QLatin1Char(',');
        json += QStringLiteral(R"({"file": "/tmp/x.py", "severity": "error", "message": "Type \"str\" is not assignable to declared type \"int\"", "range": {"start": {"line": %1, "character": 17}, "end": {"line": %1, "character": 20}}, "rule": "reportAssignmentType"})")
                    .arg(qint64(i) * lines / entries);
    }
    return json + QStringLiteral("]}");
}

IssueList spread_issues(int count, int lines)
{
    IssueList issues;
    for (int i = 0; i < count; ++i)
        issues.append({int(qint64(i) * lines / count) + 1, 17, QStringLiteral("[pyright:error] m (r)")});
    return issues;
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before QApplication, whose constructor picks the platform plugin.
    run_headless_unless_told();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    const int lines = 1000000;
    const QString text = python_lines(lines);
    std::printf("Syntax Check around the linters, %d-line document (%.0f MB of text)\n", lines,
                text.size() / 1e6);
    std::printf("%-40s %10s %8s\n", "case", "ms", "x base");

    EditorMain window;
    window.resize(1200, 800);
    window.show();
    QElapsedTimer clock;
    // Started after show(), so building the window is not part of the baseline.
    clock.start();
    CodeEditor *editor = window._new_tab(window.left_tabs, text);
    const double base = ms_since(clock);
    const auto row = [base](const char *name, double ms) {
        std::printf("%-40s %10.1f %8.3f\n", name, ms, ms / base);
    };
    row("(base) document into a tab", base);

    // The inner block ends before the row is printed, so the time includes removing the file,
    // which QTemporaryFile does in its destructor.
    clock.restart();
    {
        QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/quillmire_lint_XXXXXX.py"));
        const QByteArray bytes = LintReport::temporary_copy_bytes(editor->document_text(), OsKind::Other);
        copy.open();
        copy.write(bytes);
        copy.close();
    }
    row("temporary copy (text, UTF-8, write)", ms_since(clock));

    for (int entries : {1000, 100000}) {
        const QString report = pyright_report(entries, lines);
        // Restarted once the report text exists, so only parsing and sorting count.
        clock.restart();
        IssueList issues = LintReport::parse_pyright(report);
        LintReport::sort_issues(issues);
        row(qPrintable(QStringLiteral("read + sort report, %1 issues").arg(entries)), ms_since(clock));
    }

    for (int count : {1000, 100000}) {
        const IssueList issues = spread_issues(count, lines);
        clock.restart();
        window._highlight_issue_lines(editor, issues);
        row(qPrintable(QStringLiteral("mark %1 lines").arg(count)), ms_since(clock));
        clock.restart();
        // This one call has to take back all the marks for the 100,000 pass to start from the same
        // document as the 1000 pass.
        editor->undo();
        row(qPrintable(QStringLiteral("undo those marks")), ms_since(clock));
    }

    clock.restart();
    window._goto_line_in_editor(editor, 900000, 17);
    // Handles the pending events, repaints among them, before the clock is read.
    QCoreApplication::processEvents();
    row("go to line 900000", ms_since(clock));

    for (int count : {1000, 100000}) {
        const IssueList issues = spread_issues(count, lines);
        clock.restart();
        // Lives for one pass, so the small table is gone before the large one is built; its
        // destruction falls after the reading.
        IssuesTableDialog dialog(issues, QStringLiteral("big.py"), &window);
        dialog.show();
        QCoreApplication::processEvents();
        row(qPrintable(QStringLiteral("issues table of %1 rows, shown").arg(count)), ms_since(clock));
    }
    // A high-water mark for the whole process, not for a single case.
    std::printf("peak RSS %.0f MB\n", peak_rss_mb());
    return 0;
}
