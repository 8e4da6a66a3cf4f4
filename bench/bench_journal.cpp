// The recovery journal's cost on a big document: keystrokes at the end of a 200 MB file
// with the window's journal and without it (its keeper taken away), the first keystroke
// (the journal starts), the first after a Save, the time the keeper spends on the
// window's thread per call, and the journal's bytes after typing 10,000 characters. A Save
// that writes the text as it is leaves a file the journal after it starts on; a lossy Save
// (a character written as "?", Save Anyway) hands the journal the text it wrote instead.
// Each case runs in a process of its own over the same file, so the two share nothing.
//
//   bench_journal [--mb N]                      write the file, run both cases
//   bench_journal --child keys <file> <0|1>     one case: without (0) or with (1) journal

#include "editor/codeeditor.h"
#include "text/recoveryjournal.h"
#include "window/editormain.h"
#include "window/journalkeeper.h"
#include "window/prompter.h"

#include "bench/benchsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Figures = std::map<QString, double>;

void report(const char *key, double value) { std::printf("%s %.3f\n", key, value); }

// Answers Save Anyway when a save would lose characters.
class SaveAnywayPrompter : public Prompter {
public:
    QMessageBox::StandardButton save_anyway_question(QWidget *, const QString &, const QString &) override
    {
        return QMessageBox::Save;
    }
};

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

JournalKeeper *keeper_of(CodeEditor *editor)
{
    return editor->findChild<JournalKeeper *>(QString(), Qt::FindDirectChildrenOnly);
}

qint64 journal_bytes(CodeEditor *editor)
{
    JournalKeeper *keeper = keeper_of(editor);
    if (!keeper || !keeper->journal())
        return 0;
    keeper->wait_written();
    return QFileInfo(keeper->journal()->file_path()).size();
}

// One key at the end, until the editor is painted again (the journal's start, queued for
// the next turn of the event loop, runs before that paint).
double key_ms(CodeEditor *editor, PaintWatcher *watcher, Qt::Key key = Qt::Key_A)
{
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(editor, key);
    watcher->wait_for_paint();
    return ms_since(timer);
}

void report_window_time(const char *prefix)
{
    const JournalKeeper::WindowTime &time = JournalKeeper::window_time;
    const QByteArray p(prefix);
    report((p + "_calls").constData(), double(time.calls));
    report((p + "_longest_ms").constData(), double(time.longest_ns) / 1e6);
    report((p + "_mean_us").constData(), time.calls ? double(time.total_ns) / double(time.calls) / 1e3 : 0);
    JournalKeeper::window_time = {};
}

void run_keys(const QString &path, bool journal, const QString &folder)
{
    use_empty_bench_settings();
    auto *window = new EditorMain();
    window->recovery_folder = folder;
    window->resize(1200, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "window was not exposed\n");
    CodeEditor *editor = window->_open_in_tabs(window->left_tabs, path);
    if (!editor) {
        report("na", 1);
        return;
    }
    wait_until_loaded(editor);
    if (!journal)
        delete keeper_of(editor);
    auto *watcher = new PaintWatcher(editor->viewport());
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    editor->viewport()->update();
    watcher->wait_for_paint();
    JournalKeeper::window_time = {};

    report("first_key_ms", key_ms(editor, watcher));
    // Past the flush timer, so the journal's first batch is on disk.
    QTest::qWait(JournalKeeper::FlushMs + 200);
    std::vector<double> keys;
    for (int i = 0; i < 200; ++i)
        keys.push_back(key_ms(editor, watcher, i % 5 == 4 ? Qt::Key_Backspace : Qt::Key_B));
    report("key_ms", median(keys));
    report("key_max_ms", *std::max_element(keys.begin(), keys.end()));
    report_window_time("typing");

    // 10,000 characters typed as a user would, the window painting as it goes.
    const qint64 before = journal_bytes(editor);
    const QString line = QStringLiteral("the quick brown fox jumps over the lazy dog again and again ")
                             .repeated(2).left(99);
    QElapsedTimer typing;
    typing.start();
    for (int i = 0; i < 100; ++i) {
        QTest::keyClicks(editor, line);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    report("typing_10k_ms", ms_since(typing));
    report("journal_10k_bytes", double(journal_bytes(editor) - before));
    report_window_time("typing_10k");

    // Saved, then one key: the journal starts again on a saved document.
    QElapsedTimer save;
    save.start();
    if (!window->_save_widget(editor)) {
        report("na", 1);
        return;
    }
    report("save_ms", ms_since(save));
    QCoreApplication::processEvents();
    report("after_save_key_ms", key_ms(editor, watcher));
    report("after_save_journal_bytes", double(journal_bytes(editor)));
    report_window_time("after_save");

    // A character ASCII lacks, saved as "?": the next journal needs a copy of the text.
    window->set_prompter(std::make_unique<SaveAnywayPrompter>());
    editor->encoding = QStringLiteral("ascii");
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QStringLiteral("\u00e9"), Qt::NoModifier);
    QCoreApplication::processEvents();
    save.start();
    if (!window->_save_widget(editor)) {
        report("na", 1);
        return;
    }
    report("lossy_save_ms", ms_since(save));
    QCoreApplication::processEvents();
    report("after_lossy_save_key_ms", key_ms(editor, watcher));
    report("after_lossy_save_journal_bytes", double(journal_bytes(editor)));
    report_window_time("after_lossy_save");
}

int run_child(const QStringList &args)
{
    if (args.value(0) != QLatin1String("keys"))
        return 2;
    run_keys(args.value(1), args.value(2) == QLatin1String("1"), args.value(3));
    report("peak_rss_mb", peak_rss_mb());
    std::fflush(stdout);
    // Tearing down a document of millions of blocks adds nothing to the figures.
    std::_Exit(0);
}

QString cell(const Figures &f, const QString &key, const char *format)
{
    if (f.count(QStringLiteral("na")) || !f.count(key))
        return QStringLiteral("n/a");
    return QString::asprintf(format, f.at(key));
}

QString ratio(const Figures &a, const Figures &b, const QString &key)
{
    if (a.count(QStringLiteral("na")) || b.count(QStringLiteral("na")) || !a.count(key) || !b.count(key)
        || b.at(key) <= 0)
        return QStringLiteral("n/a");
    return QString::asprintf("%.2f", a.at(key) / b.at(key));
}

} // namespace

int main(int argc, char **argv)
{
    run_headless_unless_told();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return run_child(args.mid(1));

    int mb = 200;
    if (const qsizetype at = args.indexOf(QStringLiteral("--mb")); at >= 0)
        mb = qMax(1, args.value(at + 1).toInt());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    if (!dir.isValid() || !write_lines_file(path, qint64(mb) * 1000 * 1000)) {
        std::fprintf(stderr, "cannot write the file\n");
        return 1;
    }
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    const Figures without = spawn_child({QStringLiteral("keys"), path, QStringLiteral("0"), folder});
    const Figures with = spawn_child({QStringLiteral("keys"), path, QStringLiteral("1"), folder});

    std::printf("A %d MB file of 80-byte lines, keys at its end, until painted; each case a process of its own.\n", mb);
    std::printf("%-44s %12s %12s %8s\n", "", "no journal", "journal", "ratio");
    const std::pair<const char *, const char *> rows[] = {
        {"first keystroke, ms", "first_key_ms"},
        {"keystroke, median of 200, ms", "key_ms"},
        {"keystroke, longest of 200, ms", "key_max_ms"},
        {"10,000 characters typed, ms", "typing_10k_ms"},
        {"Save, ms", "save_ms"},
        {"first keystroke after Save, ms", "after_save_key_ms"},
        {"lossy Save, ms", "lossy_save_ms"},
        {"first keystroke after a lossy Save, ms", "after_lossy_save_key_ms"},
        {"peak memory, MB", "peak_rss_mb"},
    };
    for (const auto &[name, key] : rows) {
        const QString k = QString::fromLatin1(key);
        std::printf("%-44s %12s %12s %8s\n", name, qPrintable(cell(without, k, "%.2f")),
                    qPrintable(cell(with, k, "%.2f")), qPrintable(ratio(with, without, k)));
    }
    std::printf("\nThe keeper's own calls on the window's thread (journal case):\n");
    const std::pair<const char *, const char *> phases[] = {
        {"200 keystrokes", "typing"}, {"10,000 characters", "typing_10k"}, {"first key after Save", "after_save"},
        {"first key, lossy Save", "after_lossy_save"}};
    for (const auto &[name, prefix] : phases) {
        const QString p = QString::fromLatin1(prefix);
        std::printf("  %-22s calls %8s   mean %8s us   longest %8s ms\n", name,
                    qPrintable(cell(with, p + QStringLiteral("_calls"), "%.0f")),
                    qPrintable(cell(with, p + QStringLiteral("_mean_us"), "%.1f")),
                    qPrintable(cell(with, p + QStringLiteral("_longest_ms"), "%.3f")));
    }
    std::printf("\nJournal bytes for 10,000 characters typed: %s (%s bytes a character)\n",
                qPrintable(cell(with, QStringLiteral("journal_10k_bytes"), "%.0f")),
                with.count(QStringLiteral("journal_10k_bytes"))
                    ? qPrintable(QString::asprintf("%.1f", with.at(QStringLiteral("journal_10k_bytes")) / 10000.0))
                    : "n/a");
    std::printf("Journal bytes after Save and one keystroke: %s (document: %lld bytes)\n",
                qPrintable(cell(with, QStringLiteral("after_save_journal_bytes"), "%.0f")),
                qint64(mb) * 1000 * 1000);
    std::printf("Journal bytes after a lossy Save and one keystroke: %s\n",
                qPrintable(cell(with, QStringLiteral("after_lossy_save_journal_bytes"), "%.0f")));
    std::printf("targets: keystroke with journal < 16 ms; keeper's longest call < 1 ms; "
                "first keystroke after Save < 50 ms\n");
    return 0;
}
