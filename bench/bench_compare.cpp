// Comparing two 1,000,000-line documents: from run_compare to the marks painted in both
// editors, against comparing the two texts' lines as plain strings in the same run; and
// the cost of a keystroke with a million marks in place against one with none.
//
//   bench_compare          both cases: every tenth line differs, every line differs

#include "compare/diffhighlighter.h"
#include "editor/codeeditor.h"
#include "window/editormain.h"

#include "bench/benchsupport.h"
#include "bench/comparewindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Lines = 1000000;

// Lines of a typical source or log file; line k of the other side differs wherever
// k % every == 0.
QString document(int every, bool other)
{
    QString text;
    text.reserve(qsizetype(Lines) * 40);
    for (int i = 0; i < Lines; ++i) {
        if (i)
            text += QLatin1Char('\n');
        text += QStringLiteral("    value_%1 = compute(%1, \"text\")").arg(i);
        if (other && i % every == 0)
            text += QLatin1Char('x');
    }
    return text;
}

// The baseline: the two texts split into lines and compared as strings, nothing else.
double plain_compare_ms(const QString &left, const QString &right, qsizetype *differing)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype count = 0;
    qsizetype lp = 0, rp = 0;
    while (lp <= left.size() || rp <= right.size()) {
        qsizetype le = lp <= left.size() ? left.indexOf(QLatin1Char('\n'), lp) : -2;
        qsizetype re = rp <= right.size() ? right.indexOf(QLatin1Char('\n'), rp) : -2;
        const QStringView l = le == -2 ? QStringView() : QStringView(left).sliced(lp, (le < 0 ? left.size() : le) - lp);
        const QStringView r = re == -2 ? QStringView() : QStringView(right).sliced(rp, (re < 0 ? right.size() : re) - rp);
        if (l != r)
            ++count;
        lp = le == -2 ? lp : (le < 0 ? left.size() + 1 : le + 1);
        rp = re == -2 ? rp : (re < 0 ? right.size() + 1 : re + 1);
    }
    *differing = count;
    return ms_since(timer);
}

// Waits until the view has been painted more than `before` times, or two seconds.
void painted_since(PaintWatcher *watcher, int before)
{
    QElapsedTimer guard;
    guard.start();
    while (watcher->paints <= before && guard.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// Median milliseconds of a keystroke in the middle of the left document, each until the
// view has been painted again.
double keystroke_ms(CodeEditor *editor, PaintWatcher *watcher)
{
    std::vector<double> keys;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer key;
        key.start();
        QTest::keyClick(editor, Qt::Key_A);
        watcher->wait_for_paint();
        keys.push_back(ms_since(key));
    }
    return median(keys);
}

// Milliseconds to take both documents' text out of them, the way the comparison does:
// Qt's own cost of walking a million blocks, which no comparison of the texts can avoid.
double read_texts_ms(CodeEditor *left, CodeEditor *right)
{
    QElapsedTimer timer;
    timer.start();
    const QString leftText = left->document()->toRawText();
    const QString rightText = right->document()->toRawText();
    const double ms = ms_since(timer);
    return leftText.size() + rightText.size() > 0 ? ms : 0;
}

struct CaseFigures {
    double plainMs = 0;
    double readMs = 0;
    double compareMs = 0;
    double marksMs = 0;
    double keyMarkedMs = 0;
    double keyPlainMs = 0;
    double scrollMs = 0;
    qsizetype differing = 0;
    qsizetype leftMarks = 0;
    int shownMarks = 0;
};

CaseFigures run_case(int every)
{
    CaseFigures figures;
    const QString left = document(every, false);
    const QString right = document(every, true);
    figures.plainMs = plain_compare_ms(left, right, &figures.differing);

    CodeEditor *a = nullptr;
    CodeEditor *b = nullptr;
    EditorMain *window = shown_compare_window(left, right, &a, &b);
    auto *watchA = new PaintWatcher(a->viewport());
    auto *watchB = new PaintWatcher(b->viewport());
    for (CodeEditor *editor : {a, b}) {
        QTextCursor middle(editor->document()->findBlockByNumber(Lines / 2));
        editor->setTextCursor(middle);
        editor->centerCursor();
    }
    // Both views painted once before the clock starts: the right one's first paint is
    // the cost of showing it, not of comparing.
    painted_since(watchA, 0);
    painted_since(watchB, 0);
    figures.readMs = read_texts_ms(a, b);
    QCoreApplication::processEvents();

    const int paintsA = watchA->paints;
    const int paintsB = watchB->paints;
    QElapsedTimer timer;
    timer.start();
    window->run_compare();
    figures.marksMs = ms_since(timer);
    painted_since(watchA, paintsA);
    painted_since(watchB, paintsB);
    figures.compareMs = ms_since(timer);
    figures.leftMarks = a->_diff_highlights.size();
    figures.shownMarks = int(a->extraSelections().size());

    a->setFocus();
    figures.keyMarkedMs = keystroke_ms(a, watchA);
    std::vector<double> scrolls;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer step;
        step.start();
        a->verticalScrollBar()->setValue(a->verticalScrollBar()->value() + 3);
        watchA->wait_for_paint();
        scrolls.push_back(ms_since(step));
    }
    figures.scrollMs = median(scrolls);
    window->clear_all_highlights();
    watchA->wait_for_paint(2000);
    figures.keyPlainMs = keystroke_ms(a, watchA);

    for (CodeEditor *editor : {a, b})
        editor->document()->setModified(false);
    window->hide();
    delete window;
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    run_headless_unless_told();
    QApplication app(argc, argv);
    use_empty_bench_settings();

    std::printf("Two 1,000,000-line documents, window 1400 x 900, offscreen\n");
    std::printf("%-44s %14s %14s\n", "", "every 10th", "every line");
    const CaseFigures tenth = run_case(10);
    const CaseFigures all = run_case(1);
    auto row = [](const char *name, double a, double b, const char *unit) {
        std::printf("%-44s %14.1f %14.1f  %s\n", name, a, b, unit);
    };
    row("differing lines", double(tenth.differing), double(all.differing), "");
    row("marks in the left diff layer", double(tenth.leftMarks), double(all.leftMarks), "");
    row("extra selections given to the left view", tenth.shownMarks, all.shownMarks, "");
    row("plain line compare of the two texts (ms)", tenth.plainMs, all.plainMs, "baseline");
    row("run_compare until it returns (ms)", tenth.marksMs, all.marksMs, "");
    row("run_compare to both views painted (ms)", tenth.compareMs, all.compareMs, "");
    const double ratioTenth = tenth.compareMs / tenth.plainMs;
    const double ratioAll = all.compareMs / all.plainMs;
    std::printf("%-44s %14.2f %14.2f  (painted / baseline)\n", "ratio", ratioTenth, ratioAll);
    row("reading both documents' text alone (ms)", tenth.readMs, all.readMs, "toRawText, part of the above");
    std::printf("%-44s %14.2f %14.2f  (painted less reading / baseline)\n", "ratio without reading",
                (tenth.compareMs - tenth.readMs) / tenth.plainMs, (all.compareMs - all.readMs) / all.plainMs);
    row("keystroke to repaint, marks in place (ms)", tenth.keyMarkedMs, all.keyMarkedMs,
        std::max(tenth.keyMarkedMs, all.keyMarkedMs) < 16 ? "ok (< 16 ms)" : "OVER 16 ms");
    row("keystroke to repaint, no marks (ms)", tenth.keyPlainMs, all.keyPlainMs, "");
    std::printf("%-44s %14.2f %14.2f  (marked / unmarked)\n", "keystroke ratio",
                tenth.keyMarkedMs / tenth.keyPlainMs, all.keyMarkedMs / all.keyPlainMs);
    row("scroll three lines to repaint (ms)", tenth.scrollMs, all.scrollMs, "marks in place");
    std::printf("peak RSS %.0f MB\n", peak_rss_mb());
    return 0;
}
