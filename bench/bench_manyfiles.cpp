// Opening many small files in one go, as a hand-off or "quillmire *" does: N files of one
// line each, in a shown 1200x800 window, from the call until the window is painted again.
//
//   bench_manyfiles [N...]   the counts to time (default 1000 20000), each in a fresh window;
//                            only the first EditorMain::MaxTabsAtOnce paths open

#include "editor/codeeditor.h"
#include "window/editormain.h"
#include "window/prompter.h"

#include "bench/benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// The box that says how many paths were left is answered at once.
class BenchPrompter : public Prompter {
public:
    QMessageBox::StandardButton information(QWidget *, const QString &, const QString &) override
    {
        return QMessageBox::Ok;
    }
};

double open_many(const QTemporaryDir &dir, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.txt").arg(i));
        QFile file(path);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write("one line\n");
        paths << path;
    }
    EditorMain window;
    window.set_prompter(std::make_unique<BenchPrompter>());
    window.resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window was not exposed\n");
    QElapsedTimer timer;
    timer.start();
    window._open_external_paths(paths);
    window.repaint();
    QCoreApplication::processEvents();
    const double ms = ms_since(timer);
    std::printf("%6d paths: %6d tabs in %9.0f ms (%.3f ms a path)\n", count, window.left_tabs->count(), ms,
                ms / count);
    std::fflush(stdout);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    run_headless_unless_told();
    QApplication app(argc, argv);
    use_empty_bench_settings();
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QByteArray(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {1000, 20000};
    QTemporaryDir dir;
    for (const int count : counts)
        open_many(dir, count);
    std::printf("peak memory (ru_maxrss): %.0f MB\n", peak_rss_mb());
    std::fflush(stdout);
    std::_Exit(0);
}
