// Compare Aligned on two 1,000,000-line documents: from the command to both views painted,
// against GNU diff on the same two texts written to disk, in the same run; the line
// matching alone; a keystroke with the marks in place and Next Difference, each until the
// view has been painted again.
//
//   bench_compare_aligned   three cases: 1 % of the lines changed, inserted or removed in
//                           clusters; every line different; 10,000 lines inserted at the top

#include "compare/alignedcompare.h"
#include "compare/linealignment.h"
#include "editor/codeeditor.h"
#include "window/editormain.h"

#include "bench/benchsupport.h"
#include "bench/comparewindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Lines = 1000000;

QString line(int i, const char *tag = "")
{
    return QStringLiteral("    value_%1 = compute(%1, \"text%2\")").arg(i).arg(QLatin1String(tag));
}

enum class Case { Clusters, EveryLine, InsertAtTop };

// The left text, and the right one made from it for the case.
std::pair<QString, QString> texts(Case which)
{
    QStringList left, right;
    left.reserve(Lines);
    right.reserve(Lines + 10000);
    for (int i = 0; i < Lines; ++i)
        left << line(i);
    if (which == Case::EveryLine) {
        for (int i = 0; i < Lines; ++i)
            right << line(i, "x");
    } else if (which == Case::InsertAtTop) {
        for (int i = 0; i < 10000; ++i)
            right << line(i, "new");
        right += left;
    } else {
        // Clusters of 5 to 15 lines, a third changed, a third inserted, a third removed,
        // until about 1 % of the lines are touched.
        QRandomGenerator random(7);
        for (int i = 0; i < Lines;) {
            if (random.bounded(1000) < 1) {
                const int size = 5 + int(random.bounded(11));
                switch (random.bounded(3)) {
                case 0:
                    for (int k = 0; k < size && i < Lines; ++k, ++i)
                        right << line(i, "changed");
                    break;
                case 1:
                    for (int k = 0; k < size; ++k)
                        right << line(k, "inserted");
                    break;
                default:
                    i += size;
                }
            } else {
                right << left.at(i++);
            }
        }
    }
    return {left.join(QLatin1Char('\n')) + QLatin1Char('\n'), right.join(QLatin1Char('\n')) + QLatin1Char('\n')};
}

double gnu_diff_ms(const QString &left, const QString &right, QTemporaryDir &dir)
{
    const QString a = dir.filePath(QStringLiteral("left.txt")), b = dir.filePath(QStringLiteral("right.txt"));
    for (const auto &[path, text] : {std::pair{a, left}, std::pair{b, right}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        file.write(text.toUtf8());
    }
    QProcess diff;
    diff.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    diff.start(QStringLiteral("diff"), {a, b});
    diff.waitForFinished(600000);
    return ms_since(timer);
}

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

void painted_since(PaintWatcher *watcher, int before)
{
    QElapsedTimer guard;
    guard.start();
    while (watcher->paints <= before && guard.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Figures {
    double diffMs = 0;
    double matchMs = 0;
    double commandMs = 0;
    double returnMs = 0;
    double markedMs = 0;
    double keyMs = 0;
    double nextMs = 0;
    qsizetype hunks = 0;
    int pieces = 0;
};

Figures run_case(Case which, QTemporaryDir &dir)
{
    Figures figures;
    const auto [left, right] = texts(which);
    figures.diffMs = gnu_diff_ms(left, right, dir);
    {
        QElapsedTimer timer;
        timer.start();
        const LineAlignment alignment = align_lines(left, right);
        figures.hunks = alignment.hunks.size();
        figures.pieces = alignment.pieces;
        figures.matchMs = ms_since(timer);
    }

    CodeEditor *a = nullptr;
    CodeEditor *b = nullptr;
    EditorMain *window = shown_compare_window(left, right, &a, &b);
    auto *watchA = new PaintWatcher(a->viewport());
    auto *watchB = new PaintWatcher(b->viewport());
    painted_since(watchA, 0);
    painted_since(watchB, 0);
    QCoreApplication::processEvents();

    const int paintsA = watchA->paints, paintsB = watchB->paints;
    QElapsedTimer timer;
    timer.start();
    window->compare_aligned();
    figures.returnMs = ms_since(timer);
    // Big documents are matched on a thread: the window answers until the marks land.
    while (window->_aligned_compare->is_matching())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    figures.markedMs = ms_since(timer);
    painted_since(watchA, paintsA);
    painted_since(watchB, paintsB);
    figures.commandMs = ms_since(timer);

    a->setFocus();
    std::vector<double> nexts;
    for (int i = 0; i < (figures.hunks > 1 ? 15 : 0); ++i) {
        // From a line spread over the document each time, so that there is a next one.
        a->setTextCursor(QTextCursor(a->document()->findBlockByNumber(i * (Lines / 16))));
        a->centerCursor();
        watchA->wait_for_paint(2000);
        QElapsedTimer step;
        step.start();
        window->next_difference();
        watchA->wait_for_paint(2000);
        nexts.push_back(ms_since(step));
    }
    figures.nextMs = figures.hunks > 1 ? median(nexts) : 0;
    std::vector<double> keys;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer key;
        key.start();
        QTest::keyClick(a, Qt::Key_A);
        watchA->wait_for_paint();
        keys.push_back(ms_since(key));
    }
    figures.keyMs = median(keys);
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
    QTemporaryDir dir;

    std::printf("Two 1,000,000-line documents, window 1400 x 900, offscreen\n");
    std::printf("%-42s %12s %12s %12s\n", "", "1 % clusters", "every line", "10,000 atop");
    const Figures c = run_case(Case::Clusters, dir);
    const Figures e = run_case(Case::EveryLine, dir);
    const Figures t = run_case(Case::InsertAtTop, dir);
    auto row = [&](const char *name, double Figures::*field, const char *note) {
        std::printf("%-42s %12.1f %12.1f %12.1f  %s\n", name, c.*field, e.*field, t.*field, note);
    };
    std::printf("%-42s %12lld %12lld %12lld\n", "differences (hunks)", qlonglong(c.hunks), qlonglong(e.hunks),
                qlonglong(t.hunks));
    std::printf("%-42s %12d %12d %12d\n", "pieces matched side by side", c.pieces, e.pieces, t.pieces);
    row("GNU diff on the two files (ms)", &Figures::diffMs, "baseline, same run");
    row("align_lines alone (ms)", &Figures::matchMs, "");
    row("Compare Aligned until the window answers (ms)", &Figures::returnMs, "texts taken out, thread started");
    row("Compare Aligned until the marks are in (ms)", &Figures::markedMs, "matched, marked, put in the layers");
    row("Compare Aligned to both views painted (ms)", &Figures::commandMs, "");
    std::printf("%-42s %12.2f %12.2f %12.2f  (painted / diff)\n", "ratio", c.commandMs / c.diffMs,
                e.commandMs / e.diffMs, t.commandMs / t.diffMs);
    row("keystroke to repaint, marks in place (ms)", &Figures::keyMs, "median of 15");
    // With one difference there is no next one to go to: no figure.
    std::printf("%-42s %12.1f %12s %12s  median of 15, from 15 places\n", "Next Difference to repaint (ms)", c.nextMs,
                "-", "-");
    std::printf("peak RSS %.0f MB\n", peak_rss_mb());
    return 0;
}
