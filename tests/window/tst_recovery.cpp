// Unsaved work kept in recovery journals: a window killed while it types leaves what was
// typed up to the last flush (at most JournalKeeper::FlushMs or KeysPerFlush keys before
// the kill), the next window offers it back, and every way the user lets the changes go
// takes the journal with it.
#include "editor/codeeditor.h"
#include "editor/documentnotice.h"
#include "support/files.h"
#include "support/loading.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "text/diskstamp.h"
#include "text/recoveryjournal.h"
#include "text/textcodec.h"
#include "window/journalkeeper.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

QStringList journals(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::System);
}

// What the one journal in the folder rebuilds now (the writer may still hold it).
QString journaled_text(const QString &folder)
{
    const QStringList names = journals(folder);
    if (names.size() != 1)
        return QStringLiteral("<%1 journals>").arg(names.size());
    return RecoveryJournal::read(QDir(folder).filePath(names.first())).text;
}

JournalKeeper *keeper_of(CodeEditor *editor)
{
    return editor->findChild<JournalKeeper *>(QString(), Qt::FindDirectChildrenOnly);
}

// The child window, typing what it is sent.
struct TypingChild {
    QProcess process;
    qint64 typed = 0;

    bool start(const QString &folder, const QString &file)
    {
        QStringList arguments{folder};
        if (!file.isEmpty())
            arguments << file;
        process.start(QStringLiteral(RECOVERY_CHILD), arguments);
        return process.waitForStarted() && next_line() == "ready";
    }
    QByteArray next_line()
    {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(10000))
                return {};
        return process.readLine().trimmed();
    }
    void send(const QString &line) { process.write(line.toUtf8() + '\n'); }
    bool type(const QString &line)
    {
        send(line);
        const QByteArray answer = next_line();
        typed = answer.mid(6).toLongLong();
        return answer.startsWith("typed ");
    }
    void kill()
    {
        process.kill();   // SIGKILL: nothing of the window runs after it
        process.waitForFinished();
    }
};

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    QString folder() const { return dir->filePath(QStringLiteral("recovery")); }

    // A window that loads a file of 64 KB or more as a big one, and journals it on top of
    // its file, with the file open in it; Save keeps the file's line ends.
    std::unique_ptr<ScriptedWindow> window_with(const QString &file, CodeEditor **editor)
    {
        auto w = std::make_unique<ScriptedWindow>();
        (*w)->recovery_folder = folder();
        (*w)->tuning.threshold = 64 * 1024;
        (*w)->tuning.read_piece_bytes = 256 * 1024;
        (*w)->keep_line_endings = true;   // a file of CR LF lines is saved with CR LF
        if (!w->shown())
            return nullptr;
        *editor = (*w)->_open_in_tabs((*w)->left_tabs, file);
        if (!*editor || !wait_until_loaded(*editor))
            return nullptr;
        (*editor)->setFocus();
        return w;
    }
    // A file of lines of ASCII, over 64 KB.
    QString big_file(const QString &name, const QByteArray &line_end)
    {
        QByteArray bytes;
        while (bytes.size() < 200 * 1024)
            bytes += "a line of a document saved and edited again" + line_end;
        return writeFile(*dir, name, bytes);
    }
    // Real key events, each with its character, ASCII or not.
    static void type(CodeEditor *editor, const QString &text)
    {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Keys at the end, at the start and a line break in the middle.
    static void edit(CodeEditor *editor, const QString &typed)
    {
        editor->moveCursor(QTextCursor::End);
        type(editor, typed);
        editor->moveCursor(QTextCursor::Start);
        type(editor, typed);
        QTextCursor middle = editor->textCursor();
        middle.setPosition(editor->document()->characterCount() / 2);
        editor->setTextCursor(middle);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // The journal of the editor once written, rebuilt as a next start would.
    static RecoveredDocument written_journal(CodeEditor *editor)
    {
        JournalKeeper *keeper = keeper_of(editor);
        if (!QTest::qWaitFor([keeper] { return keeper->journal() != nullptr; }))
            return {};
        keeper->wait_written();
        return RecoveryJournal::read(keeper->journal()->file_path());
    }

    // A fresh window over the folder, its question answered with answer.
    std::unique_ptr<ScriptedWindow> next_start(QMessageBox::StandardButton answer)
    {
        auto w = std::make_unique<ScriptedWindow>();
        (*w)->recovery_folder = folder();
        w->prompter->answers.enqueue(answer);
        (*w)->offer_recovery();
        return w;
    }

private slots:
    void init()
    {
        use_empty_test_settings();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    // The child types bursts; after each the journal comes to hold all of it without
    // another key (the flush timer); a kill at any moment leaves a prefix of what was
    // typed holding at least what was journaled before the last burst.
    void a_killed_window_leaves_what_was_typed_data()
    {
        QTest::addColumn<bool>("with_file");
        QTest::addColumn<int>("bursts");       // typed and seen journaled before the kill
        QTest::addColumn<bool>("kill_typing"); // one more burst sent, killed at once
        QTest::newRow("untitled, killed idle") << false << 2 << false;
        QTest::newRow("untitled, killed while typing") << false << 1 << true;
        QTest::newRow("file, killed idle") << true << 3 << false;
        QTest::newRow("file, killed while typing") << true << 2 << true;
        QTest::newRow("killed during the first burst") << false << 0 << true;
    }
    void a_killed_window_leaves_what_was_typed()
    {
        QFETCH(bool, with_file);
        QFETCH(int, bursts);
        QFETCH(bool, kill_typing);
        const QString base = QStringLiteral("saved line\n");
        const QString file = with_file ? writeFile(*dir, QStringLiteral("notes.txt"), base.toUtf8()) : QString();
        const QString start = with_file ? base : QString();
        TypingChild child;
        QVERIFY(child.start(folder(), file));
        QString typed = start;
        for (int i = 0; i < bursts; ++i) {
            const QString burst = QStringLiteral("burst %1 of keys typed by hand. ").arg(i);
            QVERIFY(child.type(burst));
            typed += burst;
            QTRY_COMPARE(journaled_text(folder()), typed);
        }
        const QString confirmed = typed;
        QString all = typed;
        if (kill_typing) {
            const QString burst = QString(200, QLatin1Char('z'));
            child.send(burst);
            all += burst;
        }
        child.kill();

        const QStringList left = journals(folder());
        if (left.isEmpty()) {
            // Killed before its first key reached the journal: nothing was lost but that.
            QVERIFY(kill_typing && bursts == 0);
            return;
        }
        auto w = next_start(QMessageBox::Yes);
        QCOMPARE(w->prompter->kinds(), QStringList{QStringLiteral("recovery")});
        const auto &asked = w->prompter->requests.first();
        QCOMPARE(asked.text, QStringLiteral("Quillmire closed without saving 1 document. Recover it?"));
        QVERIFY(asked.informative.startsWith(with_file ? QStringLiteral("notes.txt: last edited")
                                                       : QStringLiteral("Untitled: last edited")));
        QCOMPARE((*w)->left_tabs->count(), 1);
        auto *editor = qobject_cast<CodeEditor *>((*w)->left_tabs->widget(0));
        const QString recovered = editor->document_text();
        QVERIFY2(all.startsWith(recovered), qPrintable(recovered));
        QVERIFY2(recovered.startsWith(confirmed), qPrintable(recovered));
        QVERIFY(editor->document()->isModified());
        QCOMPARE(editor->path, file);
        QVERIFY(editor->_notice && editor->_notice->isVisibleTo(editor));
        QVERIFY(editor->_notice->text().startsWith(QStringLiteral("Recovered from the unsaved changes of")));
        // The old journal went; the recovered tab keeps one of its own.
        QTRY_COMPARE(journals(folder()).size(), 1);
        QVERIFY(!left.contains(journals(folder()).first()));
        // Undo works from here on.
        QVERIFY(w->shown());
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("more"));
        QCOMPARE(editor->document_text(), recovered + QStringLiteral("more"));
        editor->undo();
        QCOMPARE(editor->document_text(), recovered);
    }

    void the_ways_changes_are_let_go_take_the_journal_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("save") << "save";
        QTest::newRow("discard on close") << "discard";
        QTest::newRow("undo to the saved text") << "undo";
        QTest::newRow("clean exit") << "exit";
    }
    void the_ways_changes_are_let_go_take_the_journal()
    {
        QFETCH(QString, how);
        const QString file = writeFile(*dir, QStringLiteral("doc.txt"), "text\n");
        auto w = std::make_unique<ScriptedWindow>();
        (*w)->recovery_folder = folder();
        QVERIFY(w->shown());
        CodeEditor *editor = (*w)->_open_in_tabs((*w)->left_tabs, file);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("abc"));
        QTRY_VERIFY(keeper_of(editor)->journal());
        keeper_of(editor)->wait_written();
        QCOMPARE(journals(folder()).size(), 1);
        if (how == QLatin1String("save")) {
            QVERIFY((*w)->_save_widget(editor));
        } else if (how == QLatin1String("discard")) {
            w->prompter->answers.enqueue(QMessageBox::Discard);
            (*w)->_close_tab_with_prompt((*w)->left_tabs, 0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else if (how == QLatin1String("undo")) {
            for (int i = 0; i < 3; ++i)
                editor->undo();
            QVERIFY(!editor->document()->isModified());
        } else {
            w->prompter->answers.enqueue(QMessageBox::Discard);
            QVERIFY((*w)->close());
            w.reset();
        }
        QCOMPARE(journals(folder()), QStringList());
        QVERIFY(QDir(folder()).exists());
    }

    // A file changed since its journal began: the file opens as it is now, the recovered
    // text beside it as a new document.
    void a_changed_file_gets_the_recovered_text_beside_it()
    {
        const QString file = writeFile(*dir, QStringLiteral("moved.txt"), "old\n");
        {
            TypingChild child;
            QVERIFY(child.start(folder(), file));
            QVERIFY(child.type(QStringLiteral("typed ")));
            QTRY_COMPARE(journaled_text(folder()), QStringLiteral("old\ntyped "));
            child.kill();
        }
        QVERIFY(put_file(file, "rewritten by another program\n"));
        auto w = next_start(QMessageBox::Yes);
        QVERIFY(w->prompter->requests.first().informative.contains(QStringLiteral("changed on disk")));
        QCOMPARE((*w)->left_tabs->count(), 2);
        auto *on_disk = qobject_cast<CodeEditor *>((*w)->left_tabs->widget(0));
        auto *recovered = qobject_cast<CodeEditor *>((*w)->left_tabs->widget(1));
        QCOMPARE(on_disk->document_text(), QStringLiteral("rewritten by another program\n"));
        QVERIFY(recovered->path.isEmpty());
        QCOMPARE(recovered->document_text(), QStringLiteral("old\ntyped "));
        QVERIFY(recovered->_notice->text().contains(QStringLiteral("changed on disk since")));
    }

    // A document the window loads as a big one journals its edits on top of its file: the
    // journal holds about the edits, not the text, and a next start rebuilds the edited
    // text from the file.
    void a_big_document_journals_only_its_edits()
    {
        QByteArray bytes;
        while (bytes.size() < 3 << 20)
            bytes += "a line of a big document, as read from its file\n";
        const QString file = writeFile(*dir, QStringLiteral("big.txt"), bytes);
        auto w = std::make_unique<ScriptedWindow>();
        (*w)->recovery_folder = folder();
        (*w)->tuning.threshold = 64 * 1024;
        (*w)->tuning.read_piece_bytes = 256 * 1024;
        QVERIFY(w->shown());
        CodeEditor *editor = (*w)->_open_in_tabs((*w)->left_tabs, file);
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(!editor->is_loading(), 60000);
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        const QString typed = QStringLiteral("typed at the end");
        QTest::keyClicks(editor, typed);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("and a line more"));
        QTRY_VERIFY(keeper_of(editor)->journal());
        keeper_of(editor)->wait_written();
        RecoveryJournal *journal = keeper_of(editor)->journal();
        // Keys typed faster than the event loop turns still journal on the file: no copy.
        QCOMPARE(journal->header().base_chars, qint64(bytes.size()));
        const qint64 journal_bytes = QFileInfo(journal->file_path()).size();
        QVERIFY2(journal_bytes < 2048, qPrintable(QString::number(journal_bytes)));
        const QString expected = editor->document_text();
        QVERIFY(expected.endsWith(QStringLiteral("typed at the\nand a line more")));

        // What a kill would leave: the journal as it is now, outliving its window.
        const QString left = QDir(folder()).filePath(QStringLiteral("left.journal"));
        QVERIFY(put_file(left, file_bytes(journal->file_path())));
        QVERIFY(QFile::setPermissions(left, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        w->prompter->answers.enqueue(QMessageBox::Discard);
        QVERIFY((*w)->close());
        w.reset();
        QCOMPARE(journals(folder()), QStringList{QStringLiteral("left.journal")});

        auto next = next_start(QMessageBox::Yes);
        QCOMPARE((*next)->left_tabs->count(), 1);
        auto *recovered = qobject_cast<CodeEditor *>((*next)->left_tabs->widget(0));
        QTRY_VERIFY_WITH_TIMEOUT(!recovered->is_loading(), 60000);
        QVERIFY(recovered->document_text() == expected);
        QCOMPARE(recovered->path, file);
        QVERIFY(recovered->document()->isModified());
    }

    // A save that lost and changed nothing leaves a file that reads back as the text: the
    // journal after it starts on that file, as after opening, and holds only the edits.
    void a_save_that_reads_back_is_the_next_journals_base_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QByteArray>("line_end");
        for (const QString &codec : TextCodec::names())
            QTest::newRow(qPrintable(codec)) << codec << "\n"_ba;
        for (const char *codec : {"utf-8", "utf-16-le", "cp1252"})
            QTest::newRow(qPrintable(QStringLiteral("%1, CR LF kept").arg(QLatin1String(codec))))
                << QString::fromLatin1(codec) << "\r\n"_ba;
    }
    void a_save_that_reads_back_is_the_next_journals_base()
    {
        QFETCH(QString, codec);
        QFETCH(QByteArray, line_end);
        const QString file = big_file(QStringLiteral("saved.txt"), line_end);
        CodeEditor *editor = nullptr;
        auto w = window_with(file, &editor);
        QVERIFY(w);
        QCOMPARE(editor->line_end, line_end == "\r\n" ? LineEnd::CrLf : LineEnd::Lf);
        const QString typed = codec == QLatin1String("ascii") ? QStringLiteral("~#") : QStringLiteral("\u00e9~");
        editor->moveCursor(QTextCursor::End);
        type(editor, typed);
        editor->encoding = codec;
        QVERIFY((*w)->_save_widget(editor));
        QCOMPARE(w->prompter->requests.size(), 0);   // nothing to lose: not asked
        const std::optional<TextCodec> written = TextCodec::for_name(codec);
        QVERIFY(file_bytes(file).contains(written->encode(QStringLiteral("again") + QString::fromLatin1(line_end))));

        edit(editor, typed);
        const RecoveredDocument journal = written_journal(editor);
        QVERIFY2(journal.ok, qPrintable(journal.problem));
        QVERIFY(journal.header.base_chars >= 0);   // on the file: no copy of the text
        QCOMPARE(journal.header.stamp, DiskStamp::read(file));
        QCOMPARE(journal.header.codec, codec);
        const qint64 journal_bytes = QFileInfo(keeper_of(editor)->journal()->file_path()).size();
        QVERIFY2(journal_bytes < 4096, qPrintable(QString::number(journal_bytes)));
        QVERIFY(journal.text == editor->document_text());
    }

    // A save that wrote "?" for a character its codec lacks, the user having said Save
    // anyway: the file does not give the text back, and the journal after it holds a copy
    // of the text as it was saved, with the edits after it.
    void a_lossy_save_leaves_a_journal_with_the_real_text_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("typed");
        QTest::newRow("arrow in latin-1") << "latin-1" << "\u2192";
        QTest::newRow("e acute in ascii") << "ascii" << "\u00e9";
    }
    void a_lossy_save_leaves_a_journal_with_the_real_text()
    {
        QFETCH(QString, codec);
        QFETCH(QString, typed);
        const QString file = big_file(QStringLiteral("lossy.txt"), "\n");
        CodeEditor *editor = nullptr;
        auto w = window_with(file, &editor);
        QVERIFY(w);
        editor->moveCursor(QTextCursor::End);
        type(editor, typed);
        editor->encoding = codec;
        w->prompter->answers.enqueue(QMessageBox::Save);
        QVERIFY((*w)->_save_widget(editor));
        QCOMPARE(w->prompter->requests.size(), 1);
        QCOMPARE(w->prompter->requests.first().title, QStringLiteral("Characters Will Be Lost"));
        QVERIFY(file_bytes(file).endsWith("again\n?"));

        edit(editor, QStringLiteral("xy"));
        const RecoveredDocument journal = written_journal(editor);
        QVERIFY2(journal.ok, qPrintable(journal.problem));
        QCOMPARE(journal.header.base_chars, qint64(-1));   // a copy of its own
        QVERIFY(journal.text == editor->document_text());
        QVERIFY(journal.text.contains(typed));
    }

    // The saved file changed by another program after the save: the journal on it cannot
    // be replayed on the new content, and the next start says why instead of recovering
    // over it, as for a file changed after opening.
    void a_file_changed_after_its_save_is_told_of()
    {
        const QString file = big_file(QStringLiteral("changed.txt"), "\n");
        CodeEditor *editor = nullptr;
        auto w = window_with(file, &editor);
        QVERIFY(w);
        QTest::keyClicks(editor, QStringLiteral("saved "));
        QVERIFY((*w)->_save_widget(editor));
        edit(editor, QStringLiteral("after"));
        const RecoveredDocument journal = written_journal(editor);
        QVERIFY(journal.ok);
        QVERIFY(journal.header.base_chars >= 0);
        // What a kill would leave: the journal as it is now, outliving its window.
        const QString left = QDir(folder()).filePath(QStringLiteral("left.journal"));
        QVERIFY(put_file(left, file_bytes(keeper_of(editor)->journal()->file_path())));
        QVERIFY(QFile::setPermissions(left, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        w->prompter->answers.enqueue(QMessageBox::Discard);
        QVERIFY((*w)->close());
        w.reset();

        QVERIFY(put_file(file, "rewritten by another program\n"));
        auto next = next_start(QMessageBox::Yes);
        QVERIFY(next->status().contains(QStringLiteral("left.journal (its file changed on disk since")));
        QCOMPARE((*next)->left_tabs->count(), 0);
        QCOMPARE(file_bytes(file), "rewritten by another program\n"_ba);
    }

    void later_keeps_and_discard_removes()
    {
        {
            TypingChild child;
            QVERIFY(child.start(folder(), QString()));
            QVERIFY(child.type(QStringLiteral("kept for later")));
            QTRY_COMPARE(journaled_text(folder()), QStringLiteral("kept for later"));
            child.kill();
        }
        auto later = next_start(QMessageBox::Cancel);
        QCOMPARE((*later)->left_tabs->count(), 0);
        QCOMPARE(journals(folder()).size(), 1);
        // Asked once per running window: a second launch handed over does not ask again.
        (*later)->offer_recovery();
        QCOMPARE(later->prompter->kinds(), QStringList{QStringLiteral("recovery")});
        later.reset();
        auto discard = next_start(QMessageBox::Discard);
        QCOMPARE((*discard)->left_tabs->count(), 0);
        QCOMPARE(journals(folder()), QStringList());
    }

    void a_journal_not_the_users_own_is_skipped_with_a_word()
    {
        QString error;
        QVERIFY(RecoveryJournal::prepare_folder(folder(), &error));
        const QString outside = writeFile(*dir, QStringLiteral("elsewhere"), "QMRJ001\n");
        QVERIFY(QFile::link(outside, QDir(folder()).filePath(QStringLiteral("planted.journal"))));
        auto w = next_start(QMessageBox::Yes);
        QVERIFY(w->prompter->requests.isEmpty());
        QVERIFY(w->status().contains(QStringLiteral("planted.journal (it is a link)")));
        QCOMPARE((*w)->left_tabs->count(), 0);
    }
};

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
