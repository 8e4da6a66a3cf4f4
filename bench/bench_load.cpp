// Big files opened through the window: the first painted screen, the longest time the
// event loop was held (a 10 ms timer notes every gap), the time until the whole text is
// in, and peak memory. Each case runs in a child process of its own so each peak-memory
// figure belongs to that case alone.
//
//   bench_load [MB...]                 files of 35-byte and of 80-byte lines (default 10 50 200 400)
//   bench_load --one-line [M...]       files of one line of M million characters (default 5 20)
//   bench_load --child <case> <file>   bare | bare-nowrap | oneshot | sliced | cmdline | cmdline-oneshot
//                                      (bare-nowrap: lines unwrapped, as the window's editor has them)

#include "editor/codeeditor.h"
#include "window/editormain.h"

#include "bench/benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

void report(const char *key, double value) { std::printf("%s %.1f\n", key, value); }

[[noreturn]] void finish()
{
    report("peak_rss_mb", peak_rss_mb());
    std::fflush(stdout);
    std::_Exit(0);
}

// one_shot: a text of any size goes in at once, on the same path.
EditorMain *make_window(bool one_shot)
{
    use_empty_bench_settings();
    auto *window = new EditorMain();
    if (one_shot)
        window->tuning.threshold = std::numeric_limits<qsizetype>::max();
    return window;
}

void show_window(QWidget *window)
{
    window->resize(1200, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "window was not exposed\n");
    QCoreApplication::processEvents();
}

void run_bare(const QString &path, bool wrap)
{
    QPlainTextEdit editor;
    if (!wrap)
        editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    show_window(&editor);
    auto *watcher = new PaintWatcher(editor.viewport());
    GapMeter gaps;
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    editor.setPlainText(QString::fromUtf8(file.readAll()));
    watcher->wait_for_paint();
    report("first_paint_ms", ms_since(timer));
    report("loaded_ms", ms_since(timer));
    QCoreApplication::processEvents();
    report("gap_ms", gaps.longest);
}

// The Open command's path into a shown window.
void run_open(const QString &path, bool one_shot)
{
    EditorMain *window = make_window(one_shot);
    show_window(window);
    GapMeter gaps;
    QElapsedTimer timer;
    timer.start();
    CodeEditor *editor = window->_open_in_tabs(window->left_tabs, path);
    auto *watcher = new PaintWatcher(editor->viewport());
    // A big file is read on a thread of its own: the first screen is the first paint
    // after its text began to come in.
    while (editor->document()->characterCount() <= 1 && editor->is_loading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    watcher->wait_for_paint();
    report("first_paint_ms", ms_since(timer));
    wait_until_loaded(editor);
    report("loaded_ms", ms_since(timer));
    QCoreApplication::processEvents();
    report("gap_ms", gaps.longest);
    report("gap_at_ms", gaps.longest_at);
    if (editor->document()->isModified() || editor->document()->isUndoAvailable())
        report("end_state_differs", 1);
}

// The launch order: the window is built, the command-line file taken in, then the window
// shown. The first screen counts from the moment the window appears.
void run_cmdline(const QString &path, bool one_shot)
{
    QElapsedTimer timer;
    timer.start();
    EditorMain *window = make_window(one_shot);
    window->resize(1200, 800);
    window->_open_external_paths({path});
    CodeEditor *editor = window->_current();
    auto *watcher = new PaintWatcher(editor->viewport());
    report("intake_ms", ms_since(timer));
    GapMeter gaps;
    QElapsedTimer shown;
    shown.start();
    window->show();
    watcher->wait_for_paint();
    report("first_paint_ms", ms_since(shown));
    wait_until_loaded(editor);
    report("loaded_ms", ms_since(timer));
    QCoreApplication::processEvents();
    report("gap_ms", gaps.longest);
    report("gap_at_ms", gaps.longest_at);
}

int run_child(const QStringList &args)
{
    const QString which = args.value(0);
    const QString path = args.value(1);
    const bool one_shot = which.endsWith(QLatin1String("oneshot"));
    if (which == QLatin1String("bare") || which == QLatin1String("bare-nowrap"))
        run_bare(path, which == QLatin1String("bare"));
    else if (which == QLatin1String("oneshot") || which == QLatin1String("sliced"))
        run_open(path, one_shot);
    else if (which.startsWith(QLatin1String("cmdline")))
        run_cmdline(path, one_shot);
    else
        return 2;
    finish();
}

using Figures = std::map<QString, double>;

// Source-like lines of the given length (the last byte a line break).
bool write_file(const QString &path, qint64 bytes, int lineLength)
{
    const char *const samples[] = {"    def handle(self, request):", "        return self.value + 1",
                                   "import os, sys  # standard", "    for item in items:",
                                   "class Parser(object):", "        x = compute(a, b, c)"};
    QByteArray chunk;
    int i = 0;
    while (chunk.size() < (1 << 20)) {
        QByteArray line = samples[i++ % 6];
        while (line.size() < lineLength - 1)
            line += line.size() % 9 == 0 ? ' ' : char('a' + line.size() % 26);
        line.truncate(lineLength - 1);
        chunk += line + '\n';
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (qint64 written = 0; written < bytes; written += chunk.size())
        file.write(chunk);
    return true;
}

QString cell(const Figures &f, const char *key)
{
    const QString k = QString::fromLatin1(key);
    if (f.count(QStringLiteral("na")) || !f.count(k))
        return QStringLiteral("n/a");
    return QString::number(f.at(k), 'f', 0);
}

// One line without a break: the bare fill of it against the window's loads.
int one_line_cases(const QList<int> &millions)
{
    QTemporaryDir dir;
    std::printf("%-9s %-16s %12s %10s %10s %10s %9s\n", "M chars", "case", "first paint", "gap", "gap at",
                "loaded", "peak MB");
    for (int m : millions) {
        const QString path = dir.filePath(QStringLiteral("line.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray chunk(1000000, 'x');
        for (int i = 0; i < m; ++i)
            file.write(chunk);
        file.close();
        for (const QString which : {"bare-nowrap", "sliced", "cmdline"}) {
            const Figures f = spawn_child({which, path});
            std::printf("%-9d %-16s %10s ms %7s ms %7s ms %7s ms %9s\n", m, qPrintable(which),
                        qPrintable(cell(f, "first_paint_ms")), qPrintable(cell(f, "gap_ms")),
                        qPrintable(cell(f, "gap_at_ms")), qPrintable(cell(f, "loaded_ms")),
                        qPrintable(cell(f, "peak_rss_mb")));
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    run_headless_unless_told();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return run_child(args.mid(1));

    const bool oneLine = args.value(0) == QLatin1String("--one-line");
    QList<int> sizes;
    for (const QString &arg : args.mid(oneLine ? 1 : 0))
        sizes << arg.toInt();
    if (oneLine)
        return one_line_cases(sizes.isEmpty() ? QList<int>{5, 20} : sizes);
    if (sizes.isEmpty())
        sizes = {10, 50, 200, 400};
    QTemporaryDir dir;
    const QStringList cases = {"bare", "oneshot", "sliced", "cmdline-oneshot", "cmdline"};
    std::printf("%-6s %-5s %-16s %12s %10s %10s %10s %9s\n", "MB", "line", "case", "first paint", "gap", "gap at",
                "loaded", "peak MB");
    for (int mb : sizes) {
        for (int lineLength : {35, 80}) {
            const QString path = dir.filePath(QStringLiteral("big.txt"));
            write_file(path, qint64(mb) << 20, lineLength);
            for (const QString &which : cases) {
                const Figures f = spawn_child({which, path});
                std::printf("%-6d %-5d %-16s %10s ms %7s ms %7s ms %7s ms %9s\n", mb, lineLength, qPrintable(which),
                            qPrintable(cell(f, "first_paint_ms")), qPrintable(cell(f, "gap_ms")),
                            qPrintable(cell(f, "gap_at_ms")), qPrintable(cell(f, "loaded_ms")),
                            qPrintable(cell(f, "peak_rss_mb")));
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
