// Printing a Python document coloured only where it is shown: the copy coloured
// throughout that Print and Save text as PDF are made from, and (with --pdf) the PDF.
//
//   bench_print [MB] [--pdf]     a file of about MB megabytes (20 unless told) of ~35-byte
//                                lines: the copy, the colouring of every line, peak memory

#include "editor/pythonhighlighter.h"

#include "bench/benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextDocumentLayout>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdio>

namespace {

void report(const char *key, double value) { std::printf("%s %.2f\n", key, value); std::fflush(stdout); }

// Lines of about 35 bytes with a keyword, a call, a string, a number or a comment, and
// now and then a string of three quotes over a few lines.
QString python_source(qint64 targetChars)
{
    const QStringList templates = {
        QStringLiteral("def step_%1(x, y=3):  # a step"),
        QStringLiteral("    value = len(x) + 0x%1 * y"),
        QStringLiteral("    \"\"\"Returns the %1th value."),
        QStringLiteral("    if value else None: pass"),
        QStringLiteral("    \"\"\""),
        QStringLiteral("    return f'{value}' or 'v%1'"),
        QStringLiteral("class Item%1(object):  # kept"),
        QStringLiteral("    items = [1, 2, 3] + [%1]"),
    };
    return repeated_templates(templates, targetChars);
}

} // namespace

int main(int argc, char **argv)
{
    run_headless_unless_told();
    QApplication app(argc, argv);
    use_empty_bench_settings();
    qint64 megabytes = 20;
    bool pdf = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--pdf")
            pdf = true;
        else
            megabytes = QByteArray(argv[i]).toLongLong();
    }
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    {
        const QString text = python_source(megabytes * 1024 * 1024);
        document.setPlainText(text);
    }
    const double chars_mb = double(document.characterCount()) / (1024.0 * 1024.0);
    report("chars_mb", chars_mb);
    report("lines", document.blockCount());
    report("rss_before_mb", peak_rss_mb());
    PythonHighlighter python(&document, false, PythonHighlighter::DefaultSliceChars,
                             PythonHighlighter::Reach::Shown);

    QElapsedTimer clock;
    clock.start();
    {
        // The rules alone, every line's formats made and dropped: what bounds the pass
        // below besides the layout objects the formats go into.
        int state = PythonHighlighter::STATE_NONE;
        qsizetype ranges = 0;
        for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next())
            ranges += python.line_formats(block.text(), state, &state).size();
        const double rules_ms = ms_since(clock);
        report("rules_only_ms", rules_ms);
        report("rules_only_mb_per_s", chars_mb / (rules_ms / 1000.0));
        report("format_runs", double(ranges));
    }
    clock.restart();
    std::unique_ptr<QTextDocument> coloured = python.coloured_copy(document);
    const double copy_ms = ms_since(clock);
    report("coloured_copy_ms", copy_ms);
    report("coloured_copy_mb_per_s", chars_mb / (copy_ms / 1000.0));
    report("peak_after_coloured_copy_mb", peak_rss_mb());
    {
        // The colouring pass alone, on a copy of its own.
        std::unique_ptr<QTextDocument> again(document.clone());
        clock.restart();
        python.colour_throughout(*again);
        const double pass_ms = ms_since(clock);
        report("colour_pass_ms", pass_ms);
        report("colour_pass_mb_per_s", chars_mb / (pass_ms / 1000.0));
    }
    if (pdf) {
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
        clock.restart();
        coloured->print(&printer);
        report("print_ms", ms_since(clock));
        report("peak_after_print_mb", peak_rss_mb());
    }
    return 0;
}
