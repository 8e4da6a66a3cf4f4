// Python highlighting: a whole 20 MB file from attach to done against setPlainText of the
// same text, one keystroke in a 100,000-line file, a triple quote typed at its top, and
// opening a 100 MB file as .py against the same file as .txt until the first paint.
//
//   bench_highlight                          run every case
//   bench_highlight big [MB]                 a big file (200 MB unless told) from the command
//                                            line and through Open, .py beside .txt: first
//                                            coloured screen, load, memory, Ctrl+End, a key,
//                                            a scroll-bar drag, closing the tab
//   bench_highlight --child <case> <file>    one open case in a process of its own

#include "editor/codeeditor.h"
#include "editor/pythonhighlighter.h"
#include "window/editormain.h"

#include "bench/benchsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {

// Times Python highlighting on generated text and prints the figures as plain tables. The
// whole-file and keystroke cases run in this process on shown editors and turn the event loop by
// hand until the highlighter says it is done. The open and big cases write one set of bytes under
// two suffixes and start a child process for each. The child prints one key and value per line,
// leaves through _Exit, and the parent looks those values up by key. The key strings are therefore
// shared by both sides and must stay the same in both.
void report(const char *key, double value) { std::printf("%s %.2f\n", key, value); }

// A few hundred lines of varied Python: classes, decorators, docstrings, comments,
// f-strings, numbers of every kind, calls and keywords. Each repetition renames its
// functions so that no two stretches are exactly alike.
QString python_source(qint64 targetChars)
{
    // The order of the lines matters: the class docstring opens on one line and closes three lines
    // further on, so the highlighter has to carry state from line to line. Each triple quote
    // opened here is also closed here, so the next repetition starts outside a string.
    const QStringList templates = {
        QStringLiteral("import os, sys  # standard library"),
        QStringLiteral("from collections import OrderedDict as OD"),
        QStringLiteral(""),
        QStringLiteral("@dataclass(frozen=True)"),
        QStringLiteral("class Record%1(object):"),
        QStringLiteral("    \"\"\"A record of the %1th kind."),
        QStringLiteral(""),
        QStringLiteral("    It keeps 3 fields and a checksum of 0x1F%1."),
        QStringLiteral("    \"\"\""),
        QStringLiteral("    limit = 1_000_%1"),
        QStringLiteral("    ratio = 3.14e-2 * %1"),
        QStringLiteral("    mask = 0b1010 | 0o17"),
        QStringLiteral(""),
        QStringLiteral("    @property"),
        QStringLiteral("    def name_%1(self) -> str:"),
        QStringLiteral("        return f\"record-{self.key}-%1\""),
        QStringLiteral(""),
        QStringLiteral("    @staticmethod"),
        QStringLiteral("    def parse_%1(text, *, strict=False):"),
        QStringLiteral("        if not isinstance(text, str):"),
        QStringLiteral("            raise TypeError('expected str, got %r' % type(text))"),
        QStringLiteral("        parts = [p.strip() for p in text.split(\",\") if p]"),
        QStringLiteral("        for i, part in enumerate(parts):  # index each part"),
        QStringLiteral("            while len(part) > %1 and part.endswith(\"\\\\\"):"),
        QStringLiteral("                part = part[:-1]"),
        QStringLiteral("            yield i, int(part, 16) if part.startswith('0x') else part"),
        QStringLiteral(""),
        QStringLiteral("def helper_%1(values, key=None, reverse=False):"),
        QStringLiteral("    '''Sort values and keep the first %1.'''"),
        QStringLiteral("    result = sorted(values, key=key, reverse=reverse)[:%1]"),
        QStringLiteral("    total = sum(x for x in result if x is not None)"),
        QStringLiteral("    print(f\"{len(result)} values, total {total:.2f}\", file=sys.stderr)"),
        QStringLiteral("    try:"),
        QStringLiteral("        with open(os.path.join('/tmp', 'out%1.txt'), 'w') as fh:"),
        QStringLiteral("            fh.write(repr(result) + \"\\n\")"),
        QStringLiteral("    except (OSError, ValueError) as error:"),
        QStringLiteral("        print(\"failed:\", error)  # keep going"),
        QStringLiteral("    finally:"),
        QStringLiteral("        pass"),
        QStringLiteral("    return {k: v for k, v in zip(range(%1), result)}"),
        QStringLiteral(""),
        QStringLiteral("async def fetch_%1(session, url, retries=3):"),
        QStringLiteral("    for attempt in range(retries):"),
        QStringLiteral("        response = await session.get(url, timeout=2.5)"),
        QStringLiteral("        if response.status == 200 or attempt == retries - 1:"),
        QStringLiteral("            return await response.json()"),
        QStringLiteral("    lambda_ = lambda a, b=%1: (a ** 2 + b) // 7"),
        QStringLiteral("    assert callable(lambda_), \"not callable\""),
        QStringLiteral("    data = dict(a=1, b=[1, 2, 3], c={'x': (4, 5)})"),
        QStringLiteral("    return hex(%1) + oct(%1) + bin(%1)"),
        QStringLiteral(""),
    };
    return repeated_templates(templates, targetChars);
}

// Gives the first count lines without the newline that ends the last of them. For "a\nb\nc" and a
// count of 2 the searches find index 1 and then 3, and left(3) is "a\nb".
QString lines_of(const QString &source, int count)
{
    qsizetype at = 0;
    for (int i = 0; i < count && at >= 0; ++i)
        at = source.indexOf(QLatin1Char('\n'), at + 1);
    // With fewer newlines than asked for, at is -1 here, and QString::left returns the whole text
    // for a negative length.
    return source.left(at);
}

// Call it before starting a timer: it waits for the window to be exposed and then drains the
// queued events, so the cost of first showing the window stays out of the figure. A window that is
// not exposed in time gives only a message, and the run goes on.
void show_editor(QWidget *editor)
{
    editor->resize(1200, 800);
    editor->show();
    if (!QTest::qWaitForWindowExposed(editor))
        std::fprintf(stderr, "window was not exposed\n");
    QCoreApplication::processEvents();
}

// An editor without a Python highlighter counts as finished, so a loop that waits on this ends at
// once for plain text instead of spinning forever.
bool highlighted_to_the_end(const CodeEditor &editor)
{
    const auto *python = qobject_cast<PythonHighlighter *>(editor._highlighter);
    return !python || python->highlighting_done();
}

// Sorts its own copy, so the caller's samples keep their order. The list must not be empty. 41
// samples give index 20, the true middle; an even count gives the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs three timings on one text: setPlainText in a bare widget, the highlighter attached to a
// CodeEditor, and the same highlighter on a bare QPlainTextEdit. The last one separates the cost
// of the highlighter from what CodeEditor adds.
void bench_whole_file()
{
    const QString source = python_source(20 * 1000 * 1000);
    const double mb = double(source.toUtf8().size()) / 1e6;

    QPlainTextEdit baseline;
    show_editor(&baseline);
    QElapsedTimer timer;
    timer.start();
    baseline.setPlainText(source);
    const double plainMs = ms_since(timer);
    // Hidden and emptied before the next timing, so the first widget neither repaints nor holds
    // its 20 million characters while the editor is measured.
    baseline.hide();
    baseline.clear();

    CodeEditor editor;
    show_editor(&editor);
    editor.setPlainText(source);
    // Work queued by setPlainText is run before the clock starts; otherwise it would be counted as
    // highlighting.
    QCoreApplication::processEvents();
    timer.start();
    editor.set_mode(QStringLiteral("python"));
    const double attachMs = ms_since(timer);
    // The longest single processEvents call is how long a user's input could have had to wait.
    // set_mode runs before this loop and is reported on its own.
    double longestTurn = 0;
    while (!highlighted_to_the_end(editor)) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        longestTurn = std::max(longestTurn, ms_since(turn));
    }
    // The timer has run since before set_mode, so this covers the attaching and all the turns
    // after it.
    const double highlightMs = ms_since(timer);
    timer.start();
    editor.set_mode(QStringLiteral("Plain Text"));
    const double backToPlainMs = ms_since(timer);
    double bareMs = 0;
    {
        QPlainTextEdit bare;
        // Without wrapping, a long line stays one visual line, which keeps wrapping work out of
        // the bare figure.
        bare.setWordWrapMode(QTextOption::NoWrap);
        show_editor(&bare);
        bare.setPlainText(source);
        QCoreApplication::processEvents();
        timer.start();
        // The timer is already running, so the constructor is counted, just as set_mode is counted
        // for the editor.
        auto *h = new PythonHighlighter(bare.document());
        while (!h->highlighting_done())
            QCoreApplication::processEvents();
        bareMs = ms_since(timer);
    }

    std::printf("whole file: %.1f MB of Python, %d lines\n", mb, editor.blockCount());
    // Megabytes over milliseconds times 1000 gives MB/s: 20 MB in 400 ms is 50 MB/s.
    std::printf("  setPlainText            %8.0f ms  %6.1f MB/s\n", plainMs, mb / plainMs * 1000);
    std::printf("  highlight, attach..done %8.0f ms  %6.1f MB/s  (time ratio to setPlainText %.2f)\n",
                highlightMs, mb / highlightMs * 1000, highlightMs / plainMs);
    std::printf("  the same highlighter on a bare QPlainTextEdit %.0f ms (CodeEditor/bare %.2f)\n", bareMs,
                highlightMs / bareMs);
    std::printf("  back to Plain Text afterwards %.0f ms\n", backToPlainMs);
    std::printf("  of which set_mode itself %.0f ms; longest event-loop turn after it %.0f ms\n", attachMs,
                longestTurn);
    // The targets are printed for the reader only; missing them changes neither the control flow
    // nor the exit code.
    std::printf("  targets: >= 20 MB/s, time ratio <= 1.00\n");
}

// One character typed into the middle line of a shown editor, and taken back.
double keystroke_ms(CodeEditor &editor, int line, int rounds)
{
    std::vector<double> times;
    QTextCursor cursor(editor.document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(cursor);
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Only the typed key is timed. The Backspace below falls outside the measurement and
        // restores the line, so each round starts from the same text. No paint is waited for, so
        // this is the cost of handling the key.
        QTest::keyClick(&editor, Qt::Key_X);
        times.push_back(ms_since(timer));
        QTest::keyClick(&editor, Qt::Key_Backspace);
    }
    return median(times);
}

void bench_keystrokes()
{
    const QString source = lines_of(python_source(20 * 1000 * 1000), 100000);
    CodeEditor plain;
    show_editor(&plain);
    plain.setPlainText(source);
    // Block numbers start at 0, so 50000 lies in the middle of the 100,000 lines. The odd number
    // of rounds gives the median a real middle sample.
    const double plainMs = keystroke_ms(plain, 50000, 41);
    plain.hide();

    CodeEditor editor;
    show_editor(&editor);
    editor.setPlainText(source);
    editor.set_mode(QStringLiteral("python"));
    // The first pass over the document has to finish before any key is timed, or its remaining
    // work would mix with the cost of one edit.
    while (!highlighted_to_the_end(editor))
        QCoreApplication::processEvents();
    const double pythonMs = keystroke_ms(editor, 50000, 41);

    // A triple quote typed at the top turns every later line into a string and back.
    QTextCursor top(editor.document());
    editor.setTextCursor(top);
    QElapsedTimer timer;
    timer.start();
    QTest::keyClicks(&editor, QStringLiteral("\"\"\""));
    QCoreApplication::processEvents();
    const double openMs = ms_since(timer);
    // The docstring quotes already in the text swap roles: the first old opener now closes the new
    // string, and the old closer opens one again. What used to be code thus ends inside a string,
    // which shows in the state of the last lines. Reading the state at the very end tells whether
    // the change has travelled through the whole document.
    const bool allString = editor.document()->lastBlock().userState() == PythonHighlighter::STATE_TRIPLE_D
        || editor.document()->lastBlock().previous().userState() == PythonHighlighter::STATE_TRIPLE_D;
    timer.start();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&editor, Qt::Key_Backspace);
    QCoreApplication::processEvents();
    const double closeMs = ms_since(timer);

    std::printf("keystroke in line 50,000 of %d lines (median of 41)\n", editor.blockCount());
    std::printf("  plain text              %8.3f ms\n", plainMs);
    std::printf("  python                  %8.3f ms  (ratio to plain %.2f; target < 1 ms)\n", pythonMs,
                pythonMs / plainMs);
    std::printf("triple quote typed at the top: %.0f ms (three keys, the rest %s a string); "
                "deleted again: %.0f ms\n",
                openMs, allString ? "became" : "did NOT become", closeMs);
}

// One open case in a shown window, until the editor's first paint.
void run_open(const QString &path)
{
    // Never deleted: the normal path ends in _Exit, so tearing down a huge document costs no time.
    auto *window = new EditorMain();
    window->resize(1200, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "window was not exposed\n");
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    CodeEditor *editor = window->_open_in_tabs(window->left_tabs, path);
    if (!editor) {
        // Returning instead of exiting takes the child back to main, which ends it with code 2.
        // The parent finds none of the timing keys and shows -1 for them.
        report("na", 1);
        return;
    }
    report("open_ms", ms_since(timer));
    auto *watcher = new PaintWatcher(editor->viewport());
    // Asks for a paint explicitly, so there is one for the new watcher to see even if the open
    // call has already painted.
    editor->viewport()->update();
    watcher->wait_for_paint();
    // The timer is not restarted between reports, so paint_ms includes open_ms, and done_ms
    // includes both.
    report("paint_ms", ms_since(timer));
    // How long the window stays busy after the first paint: the longest gap between two
    // turns of its event loop, until highlighting has reached the last line.
    QElapsedTimer gap;
    gap.start();
    double longest = 0;
    // For a .txt file the loop body never runs: done_ms comes out close to paint_ms, and the
    // longest turn stays 0.
    while (editor->mode() == QLatin1String("python") && !highlighted_to_the_end(*editor)) {
        gap.restart();
        QCoreApplication::processEvents();
        longest = std::max(longest, ms_since(gap));
    }
    report("done_ms", ms_since(timer));
    report("longest_turn_ms", longest);
    report("peak_rss_mb", peak_rss_mb());
    // _Exit does not flush stdio, so without this line figures still in the buffer would be lost
    // on their way to the parent.
    std::fflush(stdout);
    std::_Exit(0);
}

// Both files get identical bytes, so the suffix is the only difference between the two children.
void bench_open(const QTemporaryDir &dir)
{
    const QString source = python_source(100 * 1000 * 1000);
    const QByteArray bytes = source.toUtf8();
    const QString py = dir.filePath(QStringLiteral("big.py"));
    const QString txt = dir.filePath(QStringLiteral("big.txt"));
    for (const QString &path : {py, txt}) {
        QFile file(path);
        // A short write counts as a failure too, since a truncated file would make the two timings
        // incomparable.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return;
        }
    }
    const auto asTxt = spawn_child({QStringLiteral("open"), txt});
    const auto asPy = spawn_child({QStringLiteral("open"), py});
    // A figure the child did not report becomes -1, which cannot be mistaken for a measured time.
    auto value = [](const std::map<QString, double> &f, const char *key) {
        const auto it = f.find(QString::fromLatin1(key));
        return it == f.end() ? -1.0 : it->second;
    };
    std::printf("opening %.0f MB through _open_in_tabs, each in a process of its own\n",
                double(bytes.size()) / 1e6);
    std::printf("  %-6s %12s %14s %14s %16s %10s\n", "as", "open ms", "first paint ms", "all done ms",
                "longest turn ms", "peak MB");
    // The pairs hold pointers, so the maps of figures are not copied for the loop.
    for (const auto &[name, f] : {std::pair{".txt", &asTxt}, std::pair{".py", &asPy}}) {
        std::printf("  %-6s %12.0f %14.0f %14.0f %16.0f %10.0f\n", name, value(*f, "open_ms"),
                    value(*f, "paint_ms"), value(*f, "done_ms"), value(*f, "longest_turn_ms"),
                    value(*f, "peak_rss_mb"));
    }
    std::printf("  first paint ratio .py/.txt: %.2f\n", value(asPy, "paint_ms") / value(asTxt, "paint_ms"));
    QFile::remove(py);
    QFile::remove(txt);
}

// The second field of statm is the resident size in pages. 25,600 pages of 4,096 bytes give 100.
// These are units of 1024 * 1024 bytes, while the file sizes in this program are counted in
// millions. Returns -1 if the file cannot be opened.
double rss_mb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Whether every line in view is painted with its colours: a highlighter that colours
// where shown has given them theirs, or the document is plain text.
bool screen_coloured(CodeEditor *editor)
{
    auto *python = qobject_cast<PythonHighlighter *>(editor->_highlighter);
    // A document in Python mode with no highlighter is still waiting for its colours, so it does
    // not count as ready; any other mode has none to wait for.
    if (!python)
        return editor->mode().toLower() != QLatin1String("python");
    // The blocks at the top and bottom pixel rows of the viewport bound the check, so its cost
    // depends on the height of the screen and not on the size of the document.
    const QTextBlock first = editor->cursorForPosition(QPoint(0, 0)).block();
    const QTextBlock last = editor->cursorForPosition(QPoint(0, editor->viewport()->height() - 1)).block();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // A highlighter that colours where shown marks a finished block with user data, so each
        // visible block is asked. One that does not work that way offers no sign per block, so its
        // whole pass must be done.
        if (python->colours_where_shown() ? !block.userData() : !python->highlighting_done())
            return false;
        // Tested after the check above, so the last visible block is examined as well.
        if (block == last)
            break;
    }
    return true;
}

// Runs the event loop until the editor has painted its screen in colour.
double wait_coloured_screen(CodeEditor *editor, PaintWatcher *watcher, const QElapsedTimer &since)
{
    for (;;) {
        // The colours are looked at only after a wait for a paint, so the returned time includes
        // painting. It counts from the caller's start of since, not from the call.
        watcher->wait_for_paint(5000);
        if (screen_coloured(editor))
            return ms_since(since);
        // Gives up after ten minutes and returns -1 as the figure, so a screen that never gets its
        // colours cannot hang the child.
        if (since.elapsed() > 600000)
            return -1;
    }
}

// Callers report their figure first and restart the step timer afterwards, so grabbing and saving
// the picture is not timed. The folder must already exist; bench_big creates it before it starts
// the children.
void save_shot(QWidget *window, const QString &name)
{
    QCoreApplication::processEvents();
    window->grab().save(QStringLiteral("/tmp/quillmire-shots/%1.png").arg(name));
}

// A big file from the command line or through Open in a shown window, until closed.
void run_big(const QString &path, bool from_command_line)
{
    use_empty_bench_settings();
    // Taken before the window exists, so comparing it with the figure after the close also shows
    // what the window itself keeps.
    const double rss_before = rss_mb();
    auto *window = new EditorMain();
    window->resize(1200, 800);
    QElapsedTimer since;
    CodeEditor *editor = nullptr;
    PaintWatcher *watcher = nullptr;
    GapMeter *gaps = nullptr;
    // The two ways start the clock at different points. From the command line the path is handed
    // over first and the time runs from show(); through Open the window is already up, and the
    // time includes the _open_in_tabs call.
    if (from_command_line) {
        window->_open_external_paths({path});
        editor = window->_current();
        watcher = new PaintWatcher(editor->viewport());
        gaps = new GapMeter;
        since.start();
        window->show();
    } else {
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            std::fprintf(stderr, "window was not exposed\n");
        QCoreApplication::processEvents();
        gaps = new GapMeter;
        since.start();
        editor = window->_open_in_tabs(window->left_tabs, path);
        watcher = new PaintWatcher(editor->viewport());
    }
    // An empty QTextDocument has a character count of 1, for its final paragraph separator.
    // Without this loop an empty .txt editor would pass as a coloured screen at once. The
    // is_loading test ends the wait for a file that has no text.
    while (editor->document()->characterCount() <= 1 && editor->is_loading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    report("first_screen_ms", wait_coloured_screen(editor, watcher, since));
    wait_until_loaded(editor);
    report("loaded_ms", ms_since(since));
    // Only a document with a Python highlighter reports states_ms, so the .txt column shows -1
    // there.
    if (auto *python = qobject_cast<PythonHighlighter *>(editor->_highlighter)) {
        while (!python->highlighting_done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        report("states_ms", ms_since(since));
    }
    // Read after the highlighting loop, so the longest gap covers the colouring as well as the
    // load.
    report("load_gap_ms", gaps->longest);
    report("peak_rss_mb", peak_rss_mb());
    report("loaded_rss_mb", rss_mb());

    // Ctrl+End, until the last screen is painted in colour.
    editor->setFocus();
    QElapsedTimer step;
    step.start();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    report("ctrl_end_ms", wait_coloured_screen(editor, watcher, step));
    save_shot(window, QFileInfo(path).suffix() + QStringLiteral("-end"));

    // A keystroke at the end, painted; taken back so the close asks nothing.
    std::vector<double> keys;
    for (int i = 0; i < 9; ++i) {
        step.restart();
        QTest::keyClick(editor, Qt::Key_X);
        // repaint() paints before it returns, unlike update(), so the sample holds both the key
        // handling and the painting.
        editor->viewport()->repaint();
        keys.push_back(ms_since(step));
        // Undone after the sample is taken, so its cost is not counted and each round types into
        // the same text.
        editor->undo();
    }
    report("key_ms", median(keys));

    // A drag of the scroll bar to the middle, until painted in colour.
    QScrollBar *bar = editor->verticalScrollBar();
    step.restart();
    // While the slider is marked as down, setSliderPosition emits sliderMoved as a mouse drag
    // does, so the editor goes through its dragging path and not just a plain change of value.
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum() / 2);
    bar->setSliderDown(false);
    report("drag_ms", wait_coloured_screen(editor, watcher, step));
    save_shot(window, QFileInfo(path).suffix() + QStringLiteral("-middle"));
    QCoreApplication::processEvents();
    report("after_rss_mb", rss_mb());

    // Closing the tab: the longest gap in the two seconds after, and the memory then.
    delete gaps;
    gaps = new GapMeter;
    step.restart();
    window->_close_tab_with_prompt(window->left_tabs, window->left_tabs->indexOf(editor));
    // Covers only the call itself; work it leaves for later turns of the event loop shows up in
    // close_gap_ms.
    report("close_call_ms", ms_since(step));
    // Outside exec() deleteLater waits for a loop that never starts: the deferred
    // deletes are sent here, as the window's own loop would.
    while (step.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    report("close_gap_ms", gaps->longest);
    report("rss_before_open_mb", rss_before);
    report("rss_after_close_mb", rss_mb());
    std::fflush(stdout);
    std::_Exit(0);
}

void bench_big(const QTemporaryDir &dir, qint64 megabytes)
{
    // Lines of about 35 bytes, each of the kinds the highlighter colours.
    const QStringList lines = {
        QStringLiteral("def f_%1(x=0x1F): return len(x)"), QStringLiteral("    value = call(\"text\", %1)  # n"),
        QStringLiteral("@decorator_%1"), QStringLiteral("    s = f'{name}' + str(%1) or None"),
        QStringLiteral("    '''doc %1 of the thing here"), QStringLiteral("    still in the docstring %1'''"),
    };
    QByteArray chunk;
    // Whole lines are added until the chunk reaches 1 MiB, so it ends with a newline and its
    // copies join cleanly at a line boundary.
    for (int i = 0; chunk.size() < (1 << 20); ++i)
        chunk += lines.at(i % lines.size()).arg(i % 100000).toUtf8() + '\n';
    const QString py = dir.filePath(QStringLiteral("big.py"));
    const QString txt = dir.filePath(QStringLiteral("big.txt"));
    for (const QString &path : {py, txt}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // Only whole chunks are written, so the file runs past the requested size by less than one
        // chunk. For 200 MB, 190 chunks fall short of 200,000,000 bytes and the 191st brings it to
        // about 200.3 million.
        for (qint64 written = 0; written < megabytes * 1000 * 1000; written += chunk.size())
            file.write(chunk);
    }
    // Made before the children start, because saving an image does not create missing folders.
    QDir().mkpath(QStringLiteral("/tmp/quillmire-shots"));
    // Each name must match a report() call in run_big exactly; one that the child does not print
    // appears as -1.0.
    const char *keys[] = {"first_screen_ms", "loaded_ms", "states_ms", "load_gap_ms", "peak_rss_mb",
                          "loaded_rss_mb", "ctrl_end_ms", "key_ms", "drag_ms", "close_call_ms",
                          "close_gap_ms", "rss_before_open_mb", "rss_after_close_mb"};
    std::printf("a %lld MB file of ~35-byte lines, .txt beside .py, each in a process of its own\n",
                static_cast<long long>(QFileInfo(py).size() / 1000000));
    // The word is passed on as the child's second argument, where main compares it with "cmdline"
    // and takes anything else as Open. The later children save their pictures under the same
    // names, so those of the Open run remain.
    for (const char *via : {"cmdline", "open"}) {
        const auto asTxt = spawn_child({QStringLiteral("big"), QString::fromLatin1(via), txt});
        const auto asPy = spawn_child({QStringLiteral("big"), QString::fromLatin1(via), py});
        std::printf(" %s\n  %-20s %10s %10s %8s\n", via, "figure", ".txt", ".py", "py/txt");
        for (const char *key : keys) {
            auto value = [key](const std::map<QString, double> &f) {
                const auto it = f.find(QString::fromLatin1(key));
                return it == f.end() ? -1.0 : it->second;
            };
            const double t = value(asTxt), p = value(asPy);
            // A missing or zero .txt figure gives a ratio of 0.00 instead of a division by zero or
            // by the -1 marker.
            std::printf("  %-20s %10.1f %10.1f %8.2f\n", key, t, p, t > 0 ? p / t : 0.0);
        }
    }
    QFile::remove(py);
    QFile::remove(txt);
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before QApplication is built, because Qt chooses its platform plugin at that moment.
    run_headless_unless_told();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--child")) {
        if (args.value(1) == QLatin1String("open"))
            run_open(args.value(2));
        if (args.value(1) == QLatin1String("big"))
            run_big(args.value(3), args.value(2) == QLatin1String("cmdline"));
        // Reached only for an unknown case or when run_open got no editor; a finished child has
        // already left through _Exit with 0.
        return 2;
    }
    std::printf("Figures on a shared machine: expect noise of 10-20 %%.\n");
    // "whole", "keys" or "open" as the first argument runs that case alone; no argument runs all
    // three.
    const bool only = !args.isEmpty();
    if (!only || args.value(0) == QLatin1String("whole"))
        bench_whole_file();
    if (!only || args.value(0) == QLatin1String("keys"))
        bench_keystrokes();
    // Lives until main returns, so its files outlast the children that read them, and the folder
    // is removed on the way out.
    QTemporaryDir dir;
    if (!only || args.value(0) == QLatin1String("open"))
        bench_open(dir);
    // Not in the default run: a few minutes and several gigabytes.
    if (args.value(0) == QLatin1String("big"))
        bench_big(dir, args.value(1).isEmpty() ? 200 : args.value(1).toLongLong());
    return 0;
}
