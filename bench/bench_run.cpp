// What Run Selected Tab in Console costs the user for a big unsaved Python document: the
// three-step command (probe, kept temporary copy, launch) against Save of the same
// document, measured in the same run. The copy is the only part that grows with the
// document; the launch is recorded, not started, and the probe is the real python3.
//
//   bench_run [megabytes]     default 200

#include "editor/codeeditor.h"
#include "tools/processlauncher.h"
#include "window/editormain.h"

#include "bench/benchsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class CountingLauncher : public ProcessLauncher {
public:
    int launches = 0;
    LaunchResult start_detached(const QString &, const QStringList &, const QString &,
                                const QString &) override
    {
        ++launches;
        LaunchResult result;
        result.started = true;
        return result;
    }
};

// Python lines of 80 bytes with their newline.
QByteArray python_of_bytes(qint64 bytes)
{
    QByteArray line = "x = 'abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789'";
    line.resize(79, ' ');
    line += '\n';
    QByteArray data;
    data.reserve(bytes);
    while (data.size() + line.size() <= bytes)
        data += line;
    return data;
}

} // namespace

int main(int argc, char **argv)
{
    run_headless_unless_told();
    QApplication app(argc, argv);
    use_empty_bench_settings();
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;

    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toUtf8());
    const QString path = QDir(temp.path()).filePath(QStringLiteral("big.py"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(python_of_bytes(megabytes * 1000 * 1000)) < 0)
            return 1;
    }

    EditorMain window;
    auto launcher = std::make_unique<CountingLauncher>();
    CountingLauncher *counting = launcher.get();
    window.set_run_launcher(std::move(launcher));
    window.os_kind = OsKind::Other;
    CodeEditor *editor = window._open_in_tabs(window.left_tabs, path);
    if (!editor)
        return 1;
    const int lines = editor->blockCount();
    editor->moveCursor(QTextCursor::Start);
    editor->insertPlainText(QStringLiteral("# edited\n"));   // unsaved: the run writes a copy

    QElapsedTimer timer;
    timer.start();
    const bool probe = window.python_works(QStringLiteral("python3"));
    const double probeMs = ms_since(timer);

    timer.restart();
    window.run_selected_in_console();
    const double runMs = ms_since(timer);

    timer.restart();
    window.file_save();
    const double saveMs = ms_since(timer);

    std::printf("document: %lld MB, %d lines; python3 probe %s\n", megabytes, lines,
                probe ? "passes" : "FAILS");
    std::printf("%-44s %10.1f ms\n", "python3 --version probe alone", probeMs);
    std::printf("%-44s %10.1f ms\n", "Run (probe + temporary copy + launch)", runMs);
    std::printf("%-44s %10.1f ms\n", "baseline: Save of the same document", saveMs);
    std::printf("%-44s %10.2f\n", "ratio run / save", runMs / saveMs);
    std::printf("launches recorded: %d\n", counting->launches);
    return counting->launches == 1 ? 0 : 1;
}
