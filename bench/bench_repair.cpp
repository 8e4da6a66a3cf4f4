// What the user waits for in the repair tools on a big file: the encoding preview
// opening (with and without the marker that decodes every reading), a change of row,
// applying a reading, and Encoding Diagnostics' examination and repair. Each figure is
// put beside one full decode of the same file measured in the same run, the least any
// of these tools could cost. Prints figures; it is not a test and asserts nothing.
//
//   QT_QPA_PLATFORM=offscreen bench_repair [--mb N]
#include "benchsupport.h"

#include "editor/codeeditor.h"
#include "text/artifactremover.h"
#include "text/encodingcandidates.h"
#include "text/encodingdiagnosis.h"
#include "text/textfile.h"
#include "window/editormain.h"
#include "window/encodingdiagnosticsdialog.h"
#include "window/garbledpreviewdialog.h"
#include "window/prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QFile>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

qsizetype g_sink = 0;

// Mostly ASCII prose with accents, curly quotes and a little mojibake, in lines.
QByteArray sample(qsizetype size)
{
    const QByteArray line = "Le caf\xc3\xa9 na\xc3\xafve \xe2\x80\x9cquoted\xe2\x80\x9d and it\xc3\xa2\xe2\x82\xac\xe2\x84\xa2s "
                            "plain words for the rest of the line, 0123456789.\n";
    QByteArray out;
    out.reserve(size + line.size());
    while (out.size() < size)
        out += line;
    out.truncate(size);
    return out;
}

// Answers every box at once and takes the dialogs' first choice, so the window's own
// commands can be timed from start to end.
class AcceptingPrompter : public Prompter {
public:
    QMessageBox::StandardButton information(QWidget *, const QString &, const QString &) override
    {
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton question(QWidget *, const QString &, const QString &, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton) override
    {
        return QMessageBox::Yes;
    }
    int exec_garbled_preview(GarbledPreviewDialog *dialog) override
    {
        dialog->list->setCurrentRow(9);   // Latin-1: a reading unlike the opened one
        dialog->on_use();
        return dialog->result();
    }
    int exec_encoding_diagnostics(EncodingDiagnosticsDialog *dialog) override
    {
        dialog->repair_issues();
        return dialog->result();
    }
};

void row(const char *what, double ms, double baseline)
{
    std::printf("  %-44s %9.0f ms   %6.2f x one decode\n", what, ms, ms / baseline);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    qsizetype mb = 200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--mb") == 0)
            mb = QByteArray(argv[i + 1]).toLongLong();
    }
    const QByteArray bytes = sample(mb * 1000 * 1000);
    std::printf("bench_repair: %lld MB of UTF-8 text (figures on a shared machine are noisy)\n", qlonglong(mb));

    QElapsedTimer timer;
    timer.start();
    const TextResult decoded = TextFile::decode(bytes, QStringLiteral("utf-8"), DecodeMode::Replace);
    const double decode = ms_since(timer);
    g_sink += decoded.text.size();
    std::printf("  %-44s %9.0f ms   (baseline)\n", "one full decode (utf-8)", decode);

    Prompter prompter;
    const QList<EncodingCandidate> rows = EncodingCandidates::all();
    {
        timer.restart();
        GarbledPreviewDialog dialog(prompter, bytes, rows, QStringLiteral("utf-8"));
        row("preview opens, without the marker", ms_since(timer), decode);
        timer.restart();
        dialog.mark_best_reading();
        row("marker on the likeliest reading", ms_since(timer), decode);
        timer.restart();
        dialog.list->setCurrentRow(9);
        row("change of row (Latin-1)", ms_since(timer), decode);
        timer.restart();
        dialog.on_clean_artifacts();
        row("Clean Artifacts", ms_since(timer), decode);
        dialog.list->setCurrentRow(0);
        timer.restart();
        const TextResult chosen = dialog.chosen_text();
        row("reading to apply, decoded in full", ms_since(timer), decode);
        g_sink += chosen.text.size();
    }

    const QString &text = decoded.text;
    timer.restart();
    const QList<EncodingIssue> issues = EncodingDiagnosis::diagnose(text);
    row("diagnosis of the text", ms_since(timer), decode);
    timer.restart();
    const EncodingRepair repair = EncodingDiagnosis::repair(text);
    row("automatic repair of the text", ms_since(timer), decode);
    timer.restart();
    const QString cleaned = ArtifactRemover::remove_artifacts(text);
    row("Remove Artifacts' clean", ms_since(timer), decode);
    g_sink += issues.size() + repair.text.size() + cleaned.size();

    CodeEditor editor;
    editor.setPlainText(text);
    timer.restart();
    EncodingDiagnosticsDialog::replace_all_undoably(&editor, text, repair.text);
    row("repair put into the editor (one undo step)", ms_since(timer), decode);
    const QString marked = QLatin1Char('x') + repair.text;
    editor.setPlainText(marked);
    timer.restart();
    EncodingDiagnosticsDialog::replace_all_undoably(&editor, marked, repair.text);
    row("a first character removed (one undo step)", ms_since(timer), decode);

    {
        // The commands through the window, from the menu to the last box.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
        file.close();
        EditorMain window;
        window.set_prompter(std::make_unique<AcceptingPrompter>());
        timer.restart();
        window._open_in_tabs(window.left_tabs, path);
        const double open = ms_since(timer);
        row("opening the file (for comparison)", open, decode);
        timer.restart();
        window.fix_garbled_text();
        row("Fix Garbled Text: Latin-1 chosen and applied", ms_since(timer), decode);
        timer.restart();
        window.tools_encoding_diagnostics();
        row("Encoding Diagnostics with its repair", ms_since(timer), decode);
        std::printf("  last status: %s\n", qPrintable(window.status->currentMessage()));
    }

    std::printf("  peak RSS %.0f MB (the file's bytes: %lld MB)   [%lld]\n", peak_rss_mb(), qlonglong(mb),
                qlonglong(g_sink % 10));
    return 0;
}
