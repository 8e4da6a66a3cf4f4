// A window that types what it is told through real key events, for a test that kills it
// with SIGKILL: its recovery journals stay behind as a crash leaves them.
//
//   recoverychild <recovery folder> [<file to open>]
// Each line on standard input is typed at the end of the document; then "typed <n>" is
// printed, n being the characters typed so far.
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QTemporaryDir store;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    QStandardPaths::setTestModeEnabled(true);
    ScriptedWindow w;
    w->recovery_folder = QString::fromLocal8Bit(argv[1]);
    if (!w.shown())
        return 3;
    CodeEditor *editor = argc > 2 ? w->_open_in_tabs(w->left_tabs, QString::fromLocal8Bit(argv[2]))
                                  : w->_new_tab(w->left_tabs);
    if (!editor)
        return 4;
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    qint64 typed = 0;
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(pending.first(end));
            pending.remove(0, end + 1);
            QTest::keyClicks(editor, line);
            typed += line.size();
            std::printf("typed %lld\n", static_cast<long long>(typed));
            std::fflush(stdout);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}
