// Editor costs that must not grow with the document: the ruler's paint and the
// current-line update, for a 10-line and a 1,000,000-line document in the same run. Also
// what a 100 MB text costs in a new tab against a bare QPlainTextEdit, each measured in a
// child process of its own so their peak memory figures stay apart.
//
//   bench_editor              everything, with a table of figures and ratios
//   bench_editor --tab        child: 100 MB through EditorMain::_new_tab
//   bench_editor --bare       child: 100 MB through QPlainTextEdit::setPlainText

#include "editor/codeeditor.h"
#include "editor/linenumberarea.h"
#include "window/editormain.h"
#include "window/prompter.h"

#include "bench/benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QLabel>
#include <QTextBlock>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace {

QString numbered_lines(int count)
{
    QString text;
    text.reserve(qsizetype(count) * 12);
    for (int i = 0; i < count; ++i) {
        if (i)
            text += QLatin1Char('\n');
        text += QStringLiteral("line ") + QString::number(i);
    }
    return text;
}

// ASCII lines of 80 bytes with their newline, the shape of a large log or data file.
QString text_of_bytes(qint64 bytes)
{
    QByteArray line(79, 'x');
    for (int i = 0; i < 79; i += 8)
        line[i] = char('a' + (i / 8) % 26);
    line += '\n';
    QByteArray data;
    data.reserve(bytes);
    while (data.size() + line.size() <= bytes)
        data += line;
    return QString::fromLatin1(data);
}

// Median of repeated timings in microseconds per step, after a few untimed warm-up runs.
// Steps below a microsecond are timed in batches so the clock's resolution does not decide.
double median_us(int repeats, const std::function<void()> &step, int batch = 1)
{
    for (int i = 0; i < 10; ++i)
        step();
    std::vector<double> samples;
    samples.reserve(repeats);
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        for (int j = 0; j < batch; ++j)
            step();
        samples.push_back(double(timer.nsecsElapsed()) / 1e3 / batch);
    }
    std::nth_element(samples.begin(), samples.begin() + repeats / 2, samples.end());
    return samples[repeats / 2];
}

struct SteadyCosts {
    double rulerUs = 0;
    double highlightUs = 0;
    double lineMoveUs = 0;
    double rulerAtTopUs = 0;
    double rulerWholeUs = 0;
    double rulerRequestUs = 0;
    int rulerPaints = 0;
};

SteadyCosts steady_costs(int lines)
{
    CodeEditor editor;
    editor.resize(900, 700);
    editor.setPlainText(numbered_lines(lines));
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        std::fprintf(stderr, "window was not exposed\n");
    QCoreApplication::processEvents();

    // The middle of the document, both in the view and for the cursor; in a plain-text
    // editor the scroll value is the number of the first visible line.
    QScrollBar *vbar = editor.verticalScrollBar();
    vbar->setValue(vbar->maximum() / 2);
    QTextCursor middle(editor.document()->findBlockByNumber(vbar->value() + 5));
    editor.setTextCursor(middle);
    QCoreApplication::processEvents();

    SteadyCosts costs;
    auto *watcher = new PaintWatcher(editor._line_area);
    // An update request as the editor sends one for a cursor blink or a keystroke, and
    // the paints it leads to.
    costs.rulerRequestUs = median_us(400, [&] {
        editor.update_line_number_area(editor.cursorRect(), 0);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    });
    // The repaint itself, where one is needed: the part of the ruler the scroll bar leaves open.
    costs.rulerUs = median_us(400, [&] { editor._line_area->repaint(editor.ruler_update_region()); });
    costs.rulerPaints = watcher->paints;
    costs.rulerWholeUs = median_us(400, [&] { editor._line_area->repaint(); });
    costs.highlightUs = median_us(400, [&] { editor.highlight_current_line(); }, 50);
    bool down = true;
    costs.lineMoveUs = median_us(400, [&] {
        // Down and up in turn so the cursor stays in the same place of the view.
        editor.moveCursor(down ? QTextCursor::Down : QTextCursor::Up);
        down = !down;
    }, 20);

    // The same document with the view at its top: the numbers drawn are short again, which
    // tells the cost of drawing more digits from a cost of the document's length.
    vbar->setValue(0);
    QCoreApplication::processEvents();
    costs.rulerAtTopUs = median_us(400, [&] { editor._line_area->repaint(editor.ruler_update_region()); });
    return costs;
}

// One 100 MB text in a shown window: the fill, the first paint after it, and keystrokes
// typed at its end, each until the viewport has been painted again.
int run_big_child(bool throughNewTab)
{
    use_empty_bench_settings();

    QString text = text_of_bytes(100LL * 1000 * 1000);
    EditorMain *window = nullptr;
    QPlainTextEdit *bare = nullptr;
    QWidget *shown = nullptr;
    if (throughNewTab) {
        window = new EditorMain();
        shown = window;
    } else {
        bare = new QPlainTextEdit();
        shown = bare;
    }
    shown->resize(1200, 800);
    shown->show();
    if (!QTest::qWaitForWindowExposed(shown))
        std::fprintf(stderr, "window was not exposed\n");
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    QPlainTextEdit *editor = nullptr;
    if (window) {
        editor = window->_new_tab(window->left_tabs, text);
    } else {
        bare->setPlainText(text);
        editor = bare;
    }
    const double fillMs = ms_since(timer);
    auto *watcher = new PaintWatcher(editor->viewport());
    watcher->wait_for_paint();
    const double firstPaintMs = ms_since(timer);

    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    watcher->wait_for_paint();
    std::vector<double> keys;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer key;
        key.start();
        QTest::keyClick(editor, Qt::Key_A);
        watcher->wait_for_paint();
        keys.push_back(ms_since(key));
    }
    const double firstKeyMs = keys.front();
    std::nth_element(keys.begin(), keys.begin() + 4, keys.end());

    std::printf("fill_ms %.1f\nfirst_paint_ms %.1f\nfirst_key_ms %.2f\nkey_ms %.2f\nblocks %d\n"
                "peak_rss_mb %.0f\n",
                fillMs, firstPaintMs, firstKeyMs, keys[4], editor->blockCount(), peak_rss_mb());
    std::fflush(stdout);
    // The process ends here; tearing down a 100 MB document would only add to the run time.
    std::_Exit(0);
}

// Answers Go to Line with one fixed place.
class FixedAnswer : public Prompter {
public:
    QString answer;
    QString getText(QWidget *, const QString &, const QString &, const QString &, bool *ok) override
    {
        *ok = true;
        return answer;
    }
};

// A document of six million short lines (about 200 MB) in a tab of a shown window: what
// the cursor's place in the status bar costs per move, a keystroke at the end with the
// label following it, and Go to Line into its middle, each until painted.
int run_cursor_child()
{
    use_empty_bench_settings();
    const int lines = 6000000;
    QString text;
    text.reserve(qsizetype(lines) * 34);
    const QString pad(24, QLatin1Char('x'));
    for (int i = 0; i < lines; ++i)
        text += QString::number(i).rightJustified(8, QLatin1Char('0')) + pad + QLatin1Char('\n');
    auto *window = new EditorMain();
    auto answer = std::make_unique<FixedAnswer>();
    FixedAnswer *prompter = answer.get();
    window->set_prompter(std::move(answer));
    window->resize(1200, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "window was not exposed\n");
    CodeEditor *editor = window->_new_tab(window->left_tabs, text);
    text = QString();
    wait_until_loaded(editor);
    QCoreApplication::processEvents();
    auto *watcher = new PaintWatcher(editor->viewport());

    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    watcher->wait_for_paint();
    const QTextCursor end = editor->textCursor();
    const double statusEndUs = median_us(400, [&] { (void)EditorMain::cursor_status_text(end); }, 20);
    const QTextCursor middle(editor->document()->findBlockByNumber(lines / 2));
    const double statusMiddleUs = median_us(400, [&] { (void)EditorMain::cursor_status_text(middle); }, 20);

    std::vector<double> keys;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer key;
        key.start();
        QTest::keyClick(editor, Qt::Key_A);
        watcher->wait_for_paint();
        keys.push_back(ms_since(key));
    }
    std::nth_element(keys.begin(), keys.begin() + 4, keys.end());
    const bool labelFollows = window->position_label->text().startsWith(QStringLiteral("Ln %1,").arg(lines + 1));

    std::vector<double> jumps;
    for (int i = 0; i < 5; ++i) {
        prompter->answer = QStringLiteral("%1:5").arg(lines / 2 + i * 100000);
        QElapsedTimer jump;
        jump.start();
        window->edit_go_to_line();
        watcher->wait_for_paint();
        jumps.push_back(ms_since(jump));
    }
    std::nth_element(jumps.begin(), jumps.begin() + 2, jumps.end());
    std::printf("status_end_us %.2f\nstatus_middle_us %.2f\nkey_ms %.2f\nlabel_follows %d\ngoto_ms %.2f\n"
                "blocks %d\n",
                statusEndUs, statusMiddleUs, keys[4], labelFollows ? 1 : 0, jumps[2], editor->blockCount());
    std::fflush(stdout);
    std::_Exit(0);
}

std::map<QString, double> run_child(const QString &mode)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode});
    std::map<QString, double> figures;
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit) {
        child.kill();
        child.waitForFinished();
        std::fprintf(stderr, "child %s failed\n", qPrintable(mode));
        return figures;
    }
    return read_child_figures(child);
}

} // namespace

int main(int argc, char **argv)
{
    run_headless_unless_told();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--tab")))
        return run_big_child(true);
    if (args.contains(QStringLiteral("--bare")))
        return run_big_child(false);
    if (args.contains(QStringLiteral("--cursor")))
        return run_cursor_child();

    const SteadyCosts small = steady_costs(10);
    const SteadyCosts large = steady_costs(1000000);
    if (small.rulerPaints == 0 || large.rulerPaints == 0)
        std::printf("warning: the ruler was not painted by repaint()\n");

    auto row = [](const char *name, double a, double b) {
        const double ratio = b / a;
        std::printf("%-34s %10.1f %14.1f %8.2f  %s\n", name, a, b, ratio,
                    ratio < 1.5 ? "ok (< 1.5)" : "OVER 1.5");
    };
    std::printf("Steady costs, median microseconds (view and cursor in the middle)\n");
    std::printf("%-34s %10s %14s %8s\n", "", "10 lines", "1,000,000 lines", "ratio");
    row("ruler, one update request", small.rulerRequestUs, large.rulerRequestUs);
    row("ruler repaint (unhidden part)", small.rulerUs, large.rulerUs);
    std::printf("%-34s %10.1f %14.1f %8.2f  %s\n", "ruler and the scroll bar over it", small.rulerWholeUs,
                large.rulerWholeUs, large.rulerWholeUs / small.rulerWholeUs,
                "(whole widget: Qt also repaints the bar's part)");
    row("highlight_current_line()", small.highlightUs, large.highlightUs);
    row("cursor one line down/up", small.lineMoveUs, large.lineMoveUs);
    std::printf("%-34s %10.1f %14.1f %8.2f  (the large document's view at its top)\n",
                "ruler paint, view at line 1", small.rulerAtTopUs, large.rulerAtTopUs,
                large.rulerAtTopUs / small.rulerAtTopUs);

    std::map<QString, double> tab = run_child(QStringLiteral("--tab"));
    std::map<QString, double> bare = run_child(QStringLiteral("--bare"));
    auto big = [&](const char *name, const char *key, const char *unit) {
        const double t = tab[QString::fromLatin1(key)];
        const double b = bare[QString::fromLatin1(key)];
        std::printf("%-30s %12.1f %12.1f %8.2f  %s\n", name, t, b, b > 0 ? t / b : 0.0, unit);
    };
    std::printf("\n100 MB text (ASCII, 80-byte lines), shown window, separate processes\n");
    std::printf("%-30s %12s %12s %8s\n", "", "_new_tab", "bare edit", "ratio");
    big("fill the document", "fill_ms", "ms");
    big("... until first paint", "first_paint_ms", "ms");
    big("first keystroke at the end", "first_key_ms", "ms, until painted");
    big("keystroke at the end, median", "key_ms", "ms, until painted");
    big("peak memory (ru_maxrss)", "peak_rss_mb", "MB");
    big("blocks", "blocks", "");

    // The cursor's place in the status bar, on a short and on a 200 MB document.
    CodeEditor shortDoc;
    shortDoc.setPlainText(numbered_lines(10));
    shortDoc.moveCursor(QTextCursor::End);
    const QTextCursor shortEnd = shortDoc.textCursor();
    const double statusShortUs = median_us(400, [&] { (void)EditorMain::cursor_status_text(shortEnd); }, 20);
    std::map<QString, double> cursor = run_child(QStringLiteral("--cursor"));
    std::printf("\nCursor place, 6,000,000 lines of 33 bytes (200 MB), shown window\n");
    std::printf("%-34s %10.2f us\n", "status text, 10 lines", statusShortUs);
    std::printf("%-34s %10.2f us\n", "status text, last line", cursor[QStringLiteral("status_end_us")]);
    std::printf("%-34s %10.2f us\n", "status text, middle line", cursor[QStringLiteral("status_middle_us")]);
    std::printf("%-34s %10.2f ms  (label followed: %s)\n", "keystroke at the end, median",
                cursor[QStringLiteral("key_ms")], cursor[QStringLiteral("label_follows")] > 0 ? "yes" : "NO");
    std::printf("%-34s %10.2f ms\n", "Go to Line into the middle", cursor[QStringLiteral("goto_ms")]);
    std::printf("%-34s %10.0f\n", "blocks", cursor[QStringLiteral("blocks")]);
    return 0;
}
