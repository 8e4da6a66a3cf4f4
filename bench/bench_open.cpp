// Opening and saving big files: the floor a bare QPlainTextEdit sets, DocumentLoader on
// the same widget, and the window's own open and save paths. Every case runs in a child
// process of its own (this program started again with arguments), so each peak-memory
// figure (ru_maxrss) belongs to that case alone.
//
//   bench_open                              write 10, 50 and 200 MB files, run every case
//   bench_open --child <case> <file> [out]  one case: floor, loader, open, saves

#include "editor/codeeditor.h"
#include "editor/documentloader.h"
#include "window/editormain.h"

#include "bench/benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

QString read_utf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The bytes go as soon as they are decoded, as they would in any careful reader.
    return QString::fromUtf8(file.readAll());
}

void report(const char *key, double value) { std::printf("%s %.1f\n", key, value); }

[[noreturn]] void finish()
{
    report("peak_rss_mb", peak_rss_mb());
    std::fflush(stdout);
    // Tearing down a document of millions of blocks adds nothing to the figures.
    std::_Exit(0);
}

void show_and_wait(QWidget *widget)
{
    widget->resize(1200, 800);
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        std::fprintf(stderr, "window was not exposed\n");
    QCoreApplication::processEvents();
}

// (a) and (b): a bare editor, filled and then shown, until its first paint.
void run_bare(const QString &path, bool useLoader)
{
    QPlainTextEdit editor;
    auto *watcher = new PaintWatcher(editor.viewport());
    QElapsedTimer timer;
    timer.start();
    const QString text = read_utf8(path);
    report("read_ms", ms_since(timer));
    QElapsedTimer fill;
    fill.start();
    if (useLoader)
        DocumentLoader::fill(&editor, text);
    else
        editor.setPlainText(text);
    report("fill_ms", ms_since(fill));
    QElapsedTimer show;
    show.start();
    editor.resize(1200, 800);
    editor.show();
    watcher->wait_for_paint();
    report("show_ms", ms_since(show));
    report("total_ms", ms_since(timer));
}

// A window whose failure boxes close themselves, so a failing path ends the run instead
// of waiting for a click that never comes.
EditorMain *make_window()
{
    use_empty_bench_settings();
    auto *window = new EditorMain();
    auto *closer = new QTimer(window);
    QObject::connect(closer, &QTimer::timeout, window, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer->start(200);
    show_and_wait(window);
    return window;
}

// (c): the window's own open path into a shown window, until the new editor is painted.
void run_open(const QString &path)
{
    EditorMain *window = make_window();
    QElapsedTimer timer;
    timer.start();
    CodeEditor *editor = window->_open_in_tabs(window->left_tabs, path);
    if (!editor) {
        report("na", 1);
        return;
    }
    // A big file goes in over many event-loop turns; these figures are for all of it.
    wait_until_loaded(editor);
    report("fill_ms", ms_since(timer));
    auto *watcher = new PaintWatcher(editor->viewport());
    editor->viewport()->update();
    watcher->wait_for_paint();
    report("total_ms", ms_since(timer));
}

// Encodes the text and writes it with QSaveFile, nothing else.
bool save_string(const QString &text, const QString &out)
{
    QSaveFile file(out);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

double median_of(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Saving one document three ways, in turns, three rounds, so the disk's moods fall on
// each alike: the baseline (an already extracted string encoded and written with
// QSaveFile), the same after taking the text out of the document (toRawText), and the
// window's own save. Each figure is the median of its rounds.
void run_saves(const QString &path, const QString &out)
{
    EditorMain *window = make_window();
    CodeEditor *editor = window->_open_in_tabs(window->left_tabs, path);
    if (!editor) {
        report("na", 1);
        return;
    }
    wait_until_loaded(editor);
    const QString extracted = read_utf8(path);
    editor->path = out;
    QList<double> base, docBase, save, saveCrLf;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!save_string(extracted, out)) {
            report("na", 1);
            return;
        }
        base << ms_since(timer);
        timer.restart();
        if (!save_string(editor->document()->toRawText(), out)) {
            report("na", 1);
            return;
        }
        docBase << ms_since(timer);
        // The baselines wrote the file behind the window's back: it is not a change on
        // disk the save should ask about.
        window->_remember_disk_stamp(editor);
        timer.restart();
        if (!window->_save_widget(editor)) {
            report("na", 1);
            return;
        }
        save << ms_since(timer);
        if (QFile(out).size() != QFile(path).size())
            report("size_mismatch", 1);
        // The same document saved with CR LF line ends, as a CR LF file kept so is.
        editor->line_end = LineEnd::CrLf;
        timer.restart();
        if (!window->_save_widget(editor)) {
            report("na", 1);
            return;
        }
        saveCrLf << ms_since(timer);
        if (QFile(out).size() != QFile(path).size() + editor->blockCount() - 1)
            report("crlf_size_mismatch", 1);
        editor->line_end = LineEnd::Lf;
    }
    report("base_ms", median_of(base));
    report("doc_base_ms", median_of(docBase));
    report("save_ms", median_of(save));
    report("save_crlf_ms", median_of(saveCrLf));
}

int run_child(const QStringList &args)
{
    const QString which = args.value(0);
    const QString path = args.value(1);
    const QString out = args.value(2);
    if (which == QLatin1String("floor"))
        run_bare(path, false);
    else if (which == QLatin1String("loader"))
        run_bare(path, true);
    else if (which == QLatin1String("open"))
        run_open(path);
    else if (which == QLatin1String("saves"))
        run_saves(path, out);
    else
        return 2;
    finish();
}

using Figures = std::map<QString, double>;

QString cell(const Figures &f, const char *key, const char *format = "%.0f")
{
    if (f.count(QStringLiteral("na")) || !f.count(QString::fromLatin1(key)))
        return QStringLiteral("n/a");
    return QString::asprintf(format, f.at(QString::fromLatin1(key)));
}

QString ratio(const Figures &a, const Figures &b, const char *key)
{
    const QString k = QString::fromLatin1(key);
    if (a.count(QStringLiteral("na")) || b.count(QStringLiteral("na")) || !a.count(k) || !b.count(k)
        || b.at(k) <= 0)
        return QStringLiteral("n/a");
    return QString::asprintf("%.2f", a.at(k) / b.at(k));
}

// Two figures of one case, the first over the second.
QString ratio_within(const Figures &f, const char *numerator, const char *denominator)
{
    const QString n = QString::fromLatin1(numerator);
    const QString d = QString::fromLatin1(denominator);
    if (f.count(QStringLiteral("na")) || !f.count(n) || !f.count(d) || f.at(d) <= 0)
        return QStringLiteral("n/a");
    return QString::asprintf("%.2f", f.at(n) / f.at(d));
}

} // namespace

int main(int argc, char **argv)
{
    run_headless_unless_told();
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return run_child(args.mid(1));

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // --saves: the save figures alone.
    const bool savesOnly = args.contains(QStringLiteral("--saves"));
    const QList<int> sizes = {10, 50, 200};
    std::printf("Opening ASCII files of 80-byte lines; every case in a process of its own.\n");
    std::printf("%-7s %-28s %9s %9s %9s %9s %9s %7s %8s %8s\n", "size", "case", "total ms",
                "read ms", "fill ms", "show ms", "peak MB", "x size", "t/floor", "m/floor");
    struct SaveRow { int mb; Figures figures; };
    QList<SaveRow> saves;
    Figures floor200, loader200, open200;
    for (int mb : sizes) {
        const QString path = dir.filePath(QStringLiteral("text%1.txt").arg(mb));
        if (!write_lines_file(path, qint64(mb) * 1000 * 1000)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        const QString out = dir.filePath(QStringLiteral("saved%1.txt").arg(mb));
        if (savesOnly) {
            saves.append({mb, spawn_child({QStringLiteral("saves"), path, out})});
            QFile::remove(out);
            QFile::remove(path);
            continue;
        }
        const Figures floor = spawn_child({QStringLiteral("floor"), path});
        const Figures loader = spawn_child({QStringLiteral("loader"), path});
        const Figures open = spawn_child({QStringLiteral("open"), path});
        const std::pair<const char *, const Figures *> rows[] = {
            {"(a) floor: setPlainText", &floor},
            {"(b) DocumentLoader::fill", &loader},
            {"(c) _open_in_tabs", &open},
        };
        for (const auto &[name, f] : rows) {
            const QString times = f->count(QStringLiteral("peak_rss_mb")) && !f->count(QStringLiteral("na"))
                ? QString::asprintf("%.1f", f->at(QStringLiteral("peak_rss_mb")) / mb)
                : QStringLiteral("n/a");
            std::printf("%-7s %-28s %9s %9s %9s %9s %9s %7s %8s %8s\n",
                        qPrintable(QStringLiteral("%1 MB").arg(mb)), name,
                        qPrintable(cell(*f, "total_ms")), qPrintable(cell(*f, "read_ms")),
                        qPrintable(cell(*f, "fill_ms")), qPrintable(cell(*f, "show_ms")),
                        qPrintable(cell(*f, "peak_rss_mb")), qPrintable(times),
                        qPrintable(ratio(*f, floor, "total_ms")),
                        qPrintable(ratio(*f, floor, "peak_rss_mb")));
        }
        if (mb == 200) {
            floor200 = floor;
            loader200 = loader;
            open200 = open;
        }
        saves.append({mb, spawn_child({QStringLiteral("saves"), path, out})});
        QFile::remove(out);
        QFile::remove(path);
    }
    std::printf("targets: t/floor <= 1.10 and m/floor <= 1.10 for (c)\n");
    const Figures threeSeconds = {{QStringLiteral("total_ms"), 3000.0}};
    std::printf("200 MB against 3 s: floor %s, loader %s, open %s\n",
                qPrintable(ratio(floor200, threeSeconds, "total_ms")),
                qPrintable(ratio(loader200, threeSeconds, "total_ms")),
                qPrintable(ratio(open200, threeSeconds, "total_ms")));

    std::printf("\nSaving the same text as UTF-8\n"
                "baseline: encode + QSaveFile alone; doc baseline: the text taken out of the "
                "document first (toRawText), then the same; medians of three rounds taken in turns\n");
    std::printf("%-7s %12s %16s %16s %12s %16s %14s %10s\n", "size", "baseline ms", "doc baseline ms",
                "_save_widget ms", "speed ratio", "ratio to doc", "CR LF save ms", "LF/CR LF");
    for (const SaveRow &row : saves) {
        const Figures &f = row.figures;
        std::printf("%-7s %12s %16s %16s %12s %16s %14s %10s\n", qPrintable(QStringLiteral("%1 MB").arg(row.mb)),
                    qPrintable(cell(f, "base_ms")), qPrintable(cell(f, "doc_base_ms")), qPrintable(cell(f, "save_ms")),
                    qPrintable(ratio_within(f, "base_ms", "save_ms")),
                    qPrintable(ratio_within(f, "doc_base_ms", "save_ms")), qPrintable(cell(f, "save_crlf_ms")),
                    qPrintable(ratio_within(f, "save_ms", "save_crlf_ms")));
        if (f.count(QStringLiteral("crlf_size_mismatch")))
            std::printf("  the CR LF save wrote a size other than one CR more per line\n");
    }
    std::printf("target: speed ratio (baseline time / save time) >= 0.80; LF/CR LF (LF save time over "
                "CR LF save time, same rounds) >= 0.90\n");
    return 0;
}
