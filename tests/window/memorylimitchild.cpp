// Opens or saves one file from a window whose process may take only a little more
// address space than it holds already (setrlimit(RLIMIT_AS)), so an allocation fails the
// way it does when memory runs out. Prints what the window did, one "key=value" a line.
//
//   memorylimitchild open <file> <headroom MB>
//   memorylimitchild save <file> <headroom MB> <characters in the document>
//   memorylimitchild find|replace|repair|compare|pdf <file> <headroom MB> <characters>
//     runs Find of "a", Replace All of "a" by "bb", Encoding Diagnostics' repair,
//     Compare with File of <file>, or Save text as PDF into <file> (in Python mode) on a
//     document of that many characters, and prints
//     whether the document kept its length and its unmodified state.
#include "editor/codeeditor.h"
#include "support/loading.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "window/encodingdiagnosticsdialog.h"

#include <cstdio>
#include <limits>
#include <malloc.h>
#include <sys/resource.h>

namespace {

qint64 address_space_in_use()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(0).toLongLong() * 4096;
}

void print(const char *key, const QString &value)
{
    std::printf("%s=%s\n", key, value.toUtf8().replace('\n', "\\n").constData());
}

} // namespace

int main(int argc, char *argv[])
{
    // One malloc arena for every thread: an idle thread's arena holds address space that
    // is already counted, and a main-thread allocation refused under the limit would be
    // served from it, so the headroom would not be what the test sets.
    mallopt(M_ARENA_MAX, 1);
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QByteArray mode = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    const qint64 headroom = QByteArray(argv[3]).toLongLong() << 20;

    QTemporaryDir store;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    QStandardPaths::setTestModeEnabled(true);
    ScriptedWindow w;
    CodeEditor *editor = nullptr;
    const bool command = mode == "find" || mode == "replace" || mode == "repair" || mode == "compare" || mode == "pdf";
    qsizetype characters = 0;
    if (command) {
        w->tuning.threshold = std::numeric_limits<qsizetype>::max();
        characters = QByteArray(argv[4]).toLongLong();
        // Text with something to repair in it for the repair, lines of a's for the rest
        // (in lines: the view lays out a line whole, and one of millions of characters
        // is not what is under test).
        const QString text = mode == "repair" ? QStringLiteral("caf\u00c3\u00a9\n").repeated(characters / 6)
                             : mode == "pdf"  ? QStringLiteral("def f(x): return 'a'  # c\n").repeated(characters / 26)
                                              : (QString(63, QLatin1Char('a')) + QLatin1Char('\n')).repeated(characters / 64);
        characters = text.size();
        editor = w->_new_tab(w->left_tabs, text);
        editor->document()->setModified(false);
        if (mode == "pdf")
            w->mode_actions.value(QStringLiteral("Python"))->trigger();
    } else if (mode == "save") {
        // The text goes in at once: in slices, one line of millions of characters takes
        // seconds to grow, and only the save is under test.
        w->tuning.threshold = std::numeric_limits<qsizetype>::max();
        editor = w->_new_tab(w->left_tabs, QString(QByteArray(argv[4]).toLongLong(), QLatin1Char('n')));
        // Under the limit no thread can start: the big document is freed at exit on this
        // thread, where a pool would have waited for a thread that never came.
        editor->path = path;
    }

    const rlim_t limit = rlim_t(address_space_in_use() + headroom);
    const rlimit bound{limit, limit};
    if (setrlimit(RLIMIT_AS, &bound) != 0)
        return 3;

    if (mode == "open") {
        // A big file is read on a thread of its own; the tab it gets goes again when the
        // read fails.
        if (CodeEditor *opened = w->_open_in_tabs(w->left_tabs, path))
            wait_until_loaded(opened);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        print("result", w->left_tabs->count() > 0 ? "editor" : "none");
    } else if (command) {
        if (mode == "find") {
            w.prompter->textAnswers.enqueue(QStringLiteral("a"));
            w->edit_find();
        } else if (mode == "replace") {
            w.prompter->textAnswers << QStringLiteral("a") << QStringLiteral("bb");
            w.prompter->answers << QMessageBox::No << QMessageBox::Yes;
            w->edit_replace();
        } else if (mode == "repair") {
            w.prompter->diagnosticsScripts.enqueue([](EncodingDiagnosticsDialog *dialog) {
                dialog->repair_issues();
                return int(dialog->result());
            });
            w->tools_encoding_diagnostics();
        } else if (mode == "pdf") {
            w.prompter->answers.enqueue(QMessageBox::No);   // without line numbers
            w.prompter->saveAnswers.enqueue(path);
            w->file_save_as_pdf();
            print("status", w->statusBar()->currentMessage());
        } else {
            w.prompter->openAnswers.enqueue({path});
            w->compare_with_file();
        }
        print("result", "done");
        print("characters", QString::number(editor->document()->characterCount() - 1));
        print("expected", QString::number(characters));
        print("modified", editor->document()->isModified() ? "yes" : "no");
    } else {
        print("result", w->_save_widget(editor) ? "saved" : "failed");
        print("modified", editor->document()->isModified() ? "yes" : "no");
    }
    print("tabs", QString::number(w->left_tabs->count()));
    print("boxes", w.prompter->kinds().join(QLatin1Char(',')));
    for (const ScriptedPrompter::Request &request : w.prompter->requests) {
        print("title", request.title);
        print("text", request.text);
    }
    std::fflush(stdout);
    return 0;
}
