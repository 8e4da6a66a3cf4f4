// Search on a 100 MB document with 1,000,000 occurrences of a 5-character text, in a
// shown window: Find from the call to the first result selected (and to the first paint
// after it), a keystroke with every mark in place, one screen painted while scrolling, and
// Replace all with its Undo. In the same run, grep -o -F counts the same occurrences in
// the same file: the baseline for Find. Keystroke and paint are also timed with no marks,
// the baseline for the cost the marks add, and the keystroke once more with a live
// QTextCursor per mark, the form the marks do not take.
//
//   bench_search            everything; writes its file to a temporary folder
//   bench_search many [M]   only Replace all where nearly every character is an occurrence:
//                           M million characters in lines of 64 (default 32), Find of "a"
//                           against Replace all of "a" by "bb" and its Undo, with the
//                           growth of the peak memory

#include "editor/codeeditor.h"
#include "window/editormain.h"
#include "window/prompter.h"

#include "bench/benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int Lines = 1000000;
constexpr int LineBytes = 100;   // 99 characters and LF
const QByteArray Needle = "quill";

// Lines of letters without a q, one "quill" in each at a column that moves from line to line.
QByteArray big_text()
{
    static const char filler[] = "abcdefghijklmnoprstuvwxyz ";
    QByteArray data;
    data.reserve(qsizetype(Lines) * LineBytes);
    QByteArray line(LineBytes - 1, ' ');
    for (int i = 0; i < Lines; ++i) {
        for (int c = 0; c < LineBytes - 1; ++c)
            line[c] = filler[(c * 7 + i) % 26];
        const int column = (i * 37) % (LineBytes - 1 - Needle.size());
        line.replace(column, Needle.size(), Needle);
        data += line;
        data += '\n';
    }
    return data;
}

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// grep's time to find and print every occurrence, counted by wc as in a shell pipeline.
double grep_ms(const QString &path, qint64 *count)
{
    QElapsedTimer timer;
    timer.start();
    QProcess grep;
    QProcess wc;
    grep.setStandardOutputProcess(&wc);
    grep.start(QStringLiteral("grep"), {QStringLiteral("-o"), QStringLiteral("-F"),
                                        QString::fromLatin1(Needle), path});
    wc.start(QStringLiteral("wc"), {QStringLiteral("-l")});
    grep.waitForFinished(60000);
    wc.waitForFinished(60000);
    const double ms = ms_since(timer);
    *count = wc.readAllStandardOutput().trimmed().toLongLong();
    return ms;
}

// Undoes until the document has as many undo steps as before a measurement.
void undo_to(QTextDocument *document, int steps)
{
    while (document->availableUndoSteps() > steps)
        document->undo();
}

// Answers Replace's questions: the texts, then No for whole words and Yes to confirm.
class BenchPrompter : public Prompter {
public:
    QStringList texts;
    QList<QMessageBox::StandardButton> buttons;
    QString getText(QWidget *, const QString &, const QString &, const QString &, bool *ok) override
    {
        *ok = !texts.isEmpty();
        return texts.isEmpty() ? QString() : texts.takeFirst();
    }
    QMessageBox::StandardButton message_box(QWidget *, QMessageBox::Icon, const QString &, const QString &,
                                            const QString &, QMessageBox::StandardButtons,
                                            QMessageBox::StandardButton) override
    {
        return buttons.isEmpty() ? QMessageBox::Cancel : buttons.takeFirst();
    }
    QMessageBox::StandardButton question(QWidget *, const QString &, const QString &,
                                         QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return buttons.isEmpty() ? QMessageBox::Cancel : buttons.takeFirst();
    }
    QMessageBox::StandardButton information(QWidget *, const QString &, const QString &) override
    {
        return QMessageBox::Ok;
    }
};

struct ViewCosts {
    double keyMs = 0;       // a keystroke over the selected first result, until painted
    double paintMs = 0;     // one screen scrolled and painted
    double scrollMs = 0;    // of which the scroll, with the marks brought into view
};

ViewCosts view_costs(CodeEditor *editor, PaintWatcher *watcher)
{
    ViewCosts costs;
    std::vector<double> keys;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer key;
        key.start();
        QTest::keyClick(editor, Qt::Key_A);
        watcher->wait_for_paint();
        keys.push_back(ms_since(key));
    }
    costs.keyMs = median(keys);
    QScrollBar *bar = editor->verticalScrollBar();
    std::vector<double> paints;
    std::vector<double> scrolls;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer paint;
        paint.start();
        bar->setValue(bar->value() + bar->pageStep());
        scrolls.push_back(ms_since(paint));
        editor->viewport()->repaint();
        paints.push_back(ms_since(paint));
    }
    costs.paintMs = median(paints);
    costs.scrollMs = median(scrolls);
    return costs;
}

// Replace all where almost every character is an occurrence: the case an edit per
// occurrence makes quadratic in practice. Find of the same text is the baseline.
int many_matches(qsizetype millions)
{
    EditorMain window;
    auto prompter = std::make_unique<BenchPrompter>();
    BenchPrompter *answers = prompter.get();
    window.set_prompter(std::move(prompter));
    window.resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window was not exposed\n");
    window.tuning.threshold = std::numeric_limits<qsizetype>::max();
    const qsizetype lines = millions * 1000000 / 64;
    CodeEditor *editor = window._new_tab(window.left_tabs,
                                         (QString(63, QLatin1Char('a')) + QLatin1Char('\n')).repeated(lines));
    QCoreApplication::processEvents();
    const double before = peak_rss_mb();

    QElapsedTimer find;
    find.start();
    window._find_all(QStringLiteral("a"));
    const double findMs = ms_since(find);
    const qsizetype found = editor->_search_results.size();
    editor->clear_search_highlight();
    editor->_search_results.clear();
    const double afterFind = peak_rss_mb();

    answers->texts = {QStringLiteral("a"), QStringLiteral("bb")};
    answers->buttons = {QMessageBox::No, QMessageBox::Yes};
    QElapsedTimer replace;
    replace.start();
    window.edit_replace();
    const double replaceMs = ms_since(replace);
    const qsizetype replaced = editor->_search_results.size();
    const double afterReplace = peak_rss_mb();
    QElapsedTimer undo;
    undo.start();
    editor->undo();
    QCoreApplication::processEvents();
    const double undoMs = ms_since(undo);

    std::printf("Replace all with many occurrences: %lld lines of 63 a's, %lld characters\n",
                qlonglong(lines), qlonglong(lines * 64));
    std::printf("Find \"a\": %lld results in %.0f ms\n", qlonglong(found), findMs);
    std::printf("Replace all \"a\" -> \"bb\": %lld occurrences in %.0f ms (%.2f x Find), one undo step; "
                "its Undo: %.0f ms\n",
                qlonglong(replaced), replaceMs, findMs > 0 ? replaceMs / findMs : 0.0, undoMs);
    std::printf("peak memory (ru_maxrss): %.0f MB with the document, %.0f MB after Find, %.0f MB after "
                "Replace all\n",
                before, afterFind, afterReplace);
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    run_headless_unless_told();
    QApplication app(argc, argv);
    use_empty_bench_settings();
    if (argc > 1 && QByteArray(argv[1]) == "many")
        return many_matches(argc > 2 ? QByteArray(argv[2]).toLongLong() : 32);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    QString text;
    {
        const QByteArray bytes = big_text();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        text = QString::fromLatin1(bytes);
    }

    std::vector<double> greps;
    qint64 grepCount = 0;
    for (int i = 0; i < 3; ++i)
        greps.push_back(grep_ms(path, &grepCount));
    const double grepMs = median(greps);

    EditorMain window;
    auto prompter = std::make_unique<BenchPrompter>();
    BenchPrompter *answers = prompter.get();
    window.set_prompter(std::move(prompter));
    window.resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window was not exposed\n");
    CodeEditor *editor = window._new_tab(window.left_tabs, text);
    text.clear();
    auto *watcher = new PaintWatcher(editor->viewport());
    watcher->wait_for_paint();
    editor->setFocus();

    // Without marks first: the baseline of the keystroke and the paint.
    editor->moveCursor(QTextCursor::Start);
    watcher->wait_for_paint();
    const int steps = editor->document()->availableUndoSteps();
    const ViewCosts bare = view_costs(editor, watcher);
    undo_to(editor->document(), steps);

    std::vector<double> finds;
    std::vector<double> findPaints;
    for (int i = 0; i < 3; ++i) {
        editor->moveCursor(QTextCursor::End);
        QCoreApplication::processEvents();
        QElapsedTimer find;
        find.start();
        window._find_all(QString::fromLatin1(Needle));
        finds.push_back(ms_since(find));
        watcher->wait_for_paint();
        findPaints.push_back(ms_since(find));
    }
    const qsizetype found = editor->_search_results.size();
    const qsizetype marks = editor->_search_highlights.size();
    // The first result is selected: typing replaces it and moves every mark after it.
    const ViewCosts marked = view_costs(editor, watcher);
    const int shownMarks = int(editor->extraSelections().size()) - 1;
    undo_to(editor->document(), steps);

    answers->texts = {QString::fromLatin1(Needle), QStringLiteral("quills")};
    answers->buttons = {QMessageBox::No, QMessageBox::Yes};
    QElapsedTimer replace;
    replace.start();
    window.edit_replace();
    const double replaceMs = ms_since(replace);
    const qsizetype replaced = editor->_search_results.size();
    QElapsedTimer undo;
    undo.start();
    editor->undo();
    QCoreApplication::processEvents();
    const double undoMs = ms_since(undo);

    // The same keystroke with every mark held as a live QTextCursor, as extra selections
    // would hold them: what keeping the layer as positions saves.
    double cursorKeyMs = 0;
    {
        window._find_all(QString::fromLatin1(Needle));   // results of the text as it is now
        const int before = editor->document()->availableUndoSteps();
        std::vector<QTextCursor> cursors;
        cursors.reserve(editor->_search_results.size());
        QTextCursor block(editor->document());
        block.beginEditBlock();   // no x position looked up, so no line laid out, per cursor
        for (const auto &[position, length] : std::as_const(editor->_search_results)) {
            QTextCursor cursor(editor->document());
            cursor.setPosition(position);
            cursor.setPosition(position + length, QTextCursor::KeepAnchor);
            cursors.push_back(cursor);
        }
        block.endEditBlock();
        window._find_again(true);
        watcher->wait_for_paint();
        std::vector<double> keys;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer key;
            key.start();
            QTest::keyClick(editor, Qt::Key_A);
            watcher->wait_for_paint();
            keys.push_back(ms_since(key));
        }
        cursorKeyMs = median(keys);
        undo_to(editor->document(), before);
    }

    std::printf("Search in 100 MB, %d lines, 1,000,000 occurrences of \"%s\"; shown 1200x800 window\n",
                Lines, Needle.constData());
    std::printf("occurrences: grep %lld, Find %lld, marks %lld, marks given to the widget %d\n\n",
                grepCount, qlonglong(found), qlonglong(marks), shownMarks);
    std::printf("%-46s %10s %10s %8s  %s\n", "", "measured", "baseline", "ratio", "target");
    auto row = [](const char *name, double value, double base, const char *target, bool ok) {
        std::printf("%-46s %10.1f %10.1f %8.2f  %s %s\n", name, value, base, base > 0 ? value / base : 0.0,
                    target, ok ? "ok" : "MISSED");
    };
    const double findMs = median(finds);
    row("Find to first result selected, ms (vs grep)", findMs, grepMs, "<= 3x grep", findMs <= 3 * grepMs);
    row("... to the first paint after it, ms (vs grep)", median(findPaints), grepMs, "(information)", true);
    row("keystroke over a result, until painted, ms", marked.keyMs, bare.keyMs, "< 16 ms", marked.keyMs < 16);
    row("screen scrolled and painted, ms", marked.paintMs, bare.paintMs, "< 16 ms", marked.paintMs < 16);
    row("... of which the scroll and its marks, ms", marked.scrollMs, bare.scrollMs, "(information)", true);
    row("the keystroke with a live cursor per mark, ms", cursorKeyMs, bare.keyMs, "(not used)", true);
    std::printf("\nReplace all %lld occurrences (quill -> quills), one undo step: %.0f ms; its Undo: %.0f ms\n",
                qlonglong(replaced), replaceMs, undoMs);
    std::printf("baselines: grep -o -F in the same run (median of 3); keystroke and paint with no marks\n");
    std::printf("peak memory (ru_maxrss): %.0f MB\n", peak_rss_mb());
    std::fflush(stdout);
    // Tearing down a document of a million blocks adds nothing to the figures.
    std::_Exit(0);
}
