/*
 * Changes a file behind an open tab and checks that the window notices, asks before saving over
 * the change, and reloads into the same tab position. A test writes a file into a fresh folder,
 * opens it with open_shown, changes it, in many tests through a short python3 script, and then
 * saves, waits for the notice or clicks it. The outcome is read from the prompter's requests, the
 * editor's notice, the document and the bytes on disk. The file must be open before it is changed,
 * and a scripted answer queued before the key press that asks for it.
 */
#include "editor/codeeditor.h"
#include "editor/documentnotice.h"
#include "editor/progressiveloader.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <unistd.h>

// Another program changes a document's file while it is open: the tab notices, Save asks
// before writing over it, and Reload reads it again. The other program is a real second
// process.
class TestDiskChange : public QObject {
    Q_OBJECT
private slots:
    void init();

    void saveAsksBeforeWritingOverAChange_data();
    void saveAsksBeforeWritingOverAChange();
    void saveOfADeletedFileCreatesItAgain_data();
    void saveOfADeletedFileCreatesItAgain();
    void eachAnswerOfTheQuestion_data();
    void eachAnswerOfTheQuestion();
    void ownSaveIsNoChange();
    void watcherShowsTheNotice_data();
    void watcherShowsTheNotice();
    void noticeFollowsTheModifiedState();
    void focusShowsTheNotice();
    void dismissedNoticeStaysAwayUntilTheNextChange();
    void reloadFromTheNoticeKeepsThePlace();
    void reloadOfABigFileReplacesTheTabOnceItIsIn();
    void failedReloadKeepsTheDocument();
    void twoTabsOnOneFileStaySafe();
    void openingAnOpenFileSwitchesToItsTab_data();
    void openingAnOpenFileSwitchesToItsTab();

private:
    QString path(const QString &name) const { return QDir(dir->path()).filePath(name); }
    // Opens the file in a shown window, the editor focused.
    CodeEditor *open_shown(ScriptedWindow &w, const QString &file);
    // Owns the folder the current row works in. Replacing the pointer deletes the folder before it
    // with its files, so no path may be kept from one row to the next.
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

// The 8 bytes the small files start with. The expected results below are built from them, so a
// change here has to be carried into the literal texts such as "one\ntwo\nx" and "ONE\ntwo\n" too.
const QByteArray Original = "one\ntwo\n";

// What the other program does to the file, as a python3 script given the path.
QString change_script(const QString &change)
{
    if (change == QLatin1String("rewrite"))
        return QStringLiteral("open(p, 'wb').write(b'written by another program\\n')");
    if (change == QLatin1String("append"))
        return QStringLiteral("open(p, 'ab').write(b'three\\n')");
    // Mode r+b opens without truncating: the three bytes of "ONE" land on "one" and the file keeps
    // its 8 bytes.
    if (change == QLatin1String("same size"))   // only the modification time tells
        return QStringLiteral("open(p, 'r+b').write(b'ONE')");
    if (change == QLatin1String("truncate"))
        return QStringLiteral("os.truncate(p, 0)");
    if (change == QLatin1String("delete"))
        return QStringLiteral("os.remove(p)");
    // The new content is written beside the file and renamed over it, so the path exists
    // throughout but then names a different file. A watch held on the old file does not carry over
    // to the new one by itself.
    if (change == QLatin1String("replace"))
        return QStringLiteral("open(p + '.new', 'wb').write(b'replaced\\n'); os.replace(p + '.new', p)");
    // Afterwards the path exists but cannot be read as a file, which is what makes a reload fail.
    if (change == QLatin1String("folder"))
        return QStringLiteral("os.remove(p); os.mkdir(p)");
    // An unknown name gives an empty script, which python3 runs without error, so change_on_disk
    // still returns true. A new kind of change needs a branch here and, where the bytes are
    // compared, one in after_change.
    return QString();
}

// Runs the change in a second process and waits for it to end.
bool change_on_disk(const QString &change, const QString &file)
{
    QProcess other;
    // The path travels as an argument of its own and not inside the script text, so it needs no
    // quoting; with -c, sys.argv[1] is the first argument after the script.
    other.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QStringLiteral("import os, sys; p = sys.argv[1]; ") + change_script(change), file});
    // All three have to hold: the process ended within 10 seconds, it did not crash, and the
    // script raised no exception, which would give a nonzero exit code. Once this returns true the
    // change is complete on disk.
    return other.waitForFinished(10000) && other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0;
}

// Gives the bytes the file must hold when the change was made and nothing was saved over it. Each
// branch mirrors the script of the same name in change_script, so the two have to be altered
// together.
QByteArray after_change(const QString &change)
{
    if (change == QLatin1String("rewrite"))
        return "written by another program\n";
    if (change == QLatin1String("append"))
        return Original + "three\n";
    if (change == QLatin1String("same size"))
        return "ONE\ntwo\n";
    if (change == QLatin1String("replace"))
        return "replaced\n";
    // Of the changes in add_change_rows only "truncate" gets here, and it leaves an empty file.
    return QByteArray();
}

// The pointer is tested first because an editor may have no notice yet. isHidden() is used and not
// isVisible(): it tells whether the notice itself was hidden, so a notice in a tab that is not in
// front counts as well, which focusShowsTheNotice depends on.
bool notice_visible(CodeEditor *editor)
{
    return editor->_notice && !editor->_notice->isHidden();
}

// Fills the table shared by the Save test and the watcher test: five changes, each with an
// unmodified and a modified tab, make ten rows such as "append, tab modified". Deletion is left
// out because it has another outcome: no question on Save, and a notice without Reload.
void add_change_rows()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("edited");
    for (const char *change : {"rewrite", "same size", "append", "truncate", "replace"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, tab unmodified").arg(QLatin1String(change))))
            << QString::fromLatin1(change) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, tab modified").arg(QLatin1String(change))))
            << QString::fromLatin1(change) << true;
    }
}

// Appends one "x" through a key event, so "one\ntwo\n" becomes "one\ntwo\nx". A failing QVERIFY
// marks the test as failed but returns only from this helper, not from the test that called it.
void type_a_character(CodeEditor *editor)
{
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_X);
    QVERIFY(editor->document()->isModified());
}

// Goes through the shortcut, so the window has to be active, which open_shown sees to. The save
// and any scripted question are over when the key click returns; the callers check the file right
// after it.
void press_save(EditorMain *window)
{
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
}

} // namespace

void TestDiskChange::init()
{
    use_empty_test_settings();
    // The windows are locals of the test functions, so the one from the row before is gone by now
    // and has no tab open on the folder this assignment deletes.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Returns null when the window does not become active in time or the file gives no editor, so
// callers check the result before using it. The window is shown first because the shortcuts and
// the focus given to the editor both need an active window.
CodeEditor *TestDiskChange::open_shown(ScriptedWindow &w, const QString &file)
{
    w->show();
    if (!QTest::qWaitForWindowActive(w.window.get()))
        return nullptr;
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, file);
    if (editor)
        editor->setFocus();
    return editor;
}

void TestDiskChange::saveAsksBeforeWritingOverAChange_data()
{
    add_change_rows();
}

void TestDiskChange::saveAsksBeforeWritingOverAChange()
{
    // The answer planned for none: Cancel, the default. Nothing is written.
    QFETCH(QString, change);
    QFETCH(bool, edited);
    ScriptedWindow w;
    const QString file = writeFile(*dir, QStringLiteral("notes.txt"), Original);
    CodeEditor *editor = open_shown(w, file);
    QVERIFY(editor);
    if (edited)
        type_a_character(editor);
    QVERIFY(change_on_disk(change, file));
    press_save(w.window.get());
    QCOMPARE(w.prompter->kinds(), QStringList{QStringLiteral("question")});
    const ScriptedPrompter::Request &asked = w.prompter->requests.first();
    QCOMPARE(asked.title, QStringLiteral("File Changed on Disk"));
    QCOMPARE(asked.text, QStringLiteral("notes.txt has changed on disk since it was opened."));
    QCOMPARE(asked.buttons, QMessageBox::Save | QMessageBox::Reset | QMessageBox::Cancel);
    QCOMPARE(asked.defaultButton, QMessageBox::Cancel);
    QCOMPARE(file_bytes(file), after_change(change));
    // Cancel must leave the tab's state alone in both directions: an edited tab still counts as
    // modified, and an unedited one does not become so because its file differs.
    QCOMPARE(editor->document()->isModified(), edited);
}

void TestDiskChange::saveOfADeletedFileCreatesItAgain_data()
{
    QTest::addColumn<bool>("edited");
    QTest::newRow("tab unmodified") << false;
    QTest::newRow("tab modified") << true;
}

void TestDiskChange::saveOfADeletedFileCreatesItAgain()
{
    QFETCH(bool, edited);
    ScriptedWindow w;
    const QString file = writeFile(*dir, QStringLiteral("gone.txt"), Original);
    CodeEditor *editor = open_shown(w, file);
    QVERIFY(editor);
    if (edited)
        type_a_character(editor);
    QVERIFY(change_on_disk(QStringLiteral("delete"), file));
    press_save(w.window.get());
    // With the file gone there is nothing to write over, so the user is only told and the save
    // goes on without a choice.
    QCOMPARE(w.prompter->kinds(), QStringList{QStringLiteral("information")});
    QCOMPARE(w.prompter->requests.first().text, QStringLiteral("gone.txt is no longer on disk; Save creates it again."));
    // The unmodified tab is written too: Save may not skip the work because the document has no
    // edits, or the file would stay missing.
    QCOMPARE(file_bytes(file), edited ? Original + "x" : Original);
    QVERIFY(!editor->document()->isModified());
}

void TestDiskChange::eachAnswerOfTheQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QString>("shown");   // the tab's text afterwards
    QTest::addColumn<bool>("modified");
    QTest::newRow("Overwrite writes the document") << int(QMessageBox::Save) << Original + "x"
                                                   << QStringLiteral("one\ntwo\nx") << false;
    // The "x" typed before the change is dropped here: the tab shows only the other program's text
    // and counts as unmodified.
    QTest::newRow("Reload reads the other program's file") << int(QMessageBox::Reset)
                                                           << QByteArray("replaced\n")
                                                           << QStringLiteral("replaced\n") << false;
    QTest::newRow("Cancel writes nothing") << int(QMessageBox::Cancel) << QByteArray("replaced\n")
                                           << QStringLiteral("one\ntwo\nx") << true;
}

void TestDiskChange::eachAnswerOfTheQuestion()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, onDisk);
    QFETCH(QString, shown);
    QFETCH(bool, modified);
    ScriptedWindow w;
    // A tab before it, so the reloaded one must keep its place.
    w->_new_tab(w->left_tabs);
    const QString file = writeFile(*dir, QStringLiteral("answer.txt"), Original);
    CodeEditor *editor = open_shown(w, file);
    QVERIFY(editor);
    type_a_character(editor);
    QVERIFY(change_on_disk(QStringLiteral("replace"), file));
    w.prompter->answers.enqueue(QMessageBox::StandardButton(answer));
    press_save(w.window.get());
    QCOMPARE(w.prompter->requests.size(), 1);
    // The expression is evaluated again and again while a reload may be swapping tabs. Unless
    // there are exactly two tabs it yields an empty string, which matches none of the expected
    // texts, so widget(1) is used only when it exists.
    QTRY_COMPARE(w->left_tabs->count() == 2 ? qobject_cast<CodeEditor *>(w->left_tabs->widget(1))
                                                    ->document()
                                                    ->toPlainText()
                                              : QString(),
                 shown);
    // Looked up again because Reload puts a new editor in the tab's place; the old pointer is not
    // used after the save.
    auto *now = qobject_cast<CodeEditor *>(w->left_tabs->widget(1));
    QCOMPARE(file_bytes(file), onDisk);
    QCOMPARE(now->document()->isModified(), modified);
    QCOMPARE(w->left_tabs->currentWidget(), now);
    // Whatever the answer, the next save of the same state asks nothing more.
    if (answer != QMessageBox::Cancel) {
        // After Overwrite or Reload the tab and the disk agree, so the count stays at the one
        // question. After Cancel they still differ, which is why that row is left out.
        press_save(w.window.get());
        QCOMPARE(w.prompter->requests.size(), 1);
    }
}

void TestDiskChange::ownSaveIsNoChange()
{
    // The window's own save renames a new file over the old one: the watcher sees it,
    // and neither a notice nor a question follows.
    ScriptedWindow w;
    const QString file = writeFile(*dir, QStringLiteral("own.txt"), Original);
    CodeEditor *editor = open_shown(w, file);
    QVERIFY(editor);
    type_a_character(editor);
    press_save(w.window.get());
    // This save comes from a modified tab. The next character is typed at the end again, so the
    // second save has to give "xx".
    QCOMPARE(file_bytes(file), Original + "x");
    type_a_character(editor);
    QTest::qWait(200);   // time for the watcher to speak, had it something to say
    QVERIFY(!notice_visible(editor));
    press_save(w.window.get());
    QCOMPARE(file_bytes(file), Original + "xx");
    QVERIFY(w.prompter->requests.isEmpty());
}

void TestDiskChange::watcherShowsTheNotice_data()
{
    add_change_rows();
    QTest::newRow("delete, tab unmodified") << QStringLiteral("delete") << false;
    QTest::newRow("delete, tab modified") << QStringLiteral("delete") << true;
}

void TestDiskChange::watcherShowsTheNotice()
{
    QFETCH(QString, change);
    QFETCH(bool, edited);
    ScriptedWindow w;
    const QString file = writeFile(*dir, QStringLiteral("watched.txt"), Original);
    CodeEditor *editor = open_shown(w, file);
    QVERIFY(editor);
    if (edited)
        type_a_character(editor);
    QVERIFY(!notice_visible(editor));
    QVERIFY(change_on_disk(change, file));
    // The watcher's signal is delivered by the event loop, so the notice cannot be expected at
    // once; QTRY_VERIFY keeps events running until it shows or the time is up.
    QTRY_VERIFY(notice_visible(editor));
    const QString text = editor->_notice->text();
    if (change == QLatin1String("delete")) {
        QCOMPARE(text, QStringLiteral("watched.txt is no longer on disk. Save writes it again."));
        // There is no file left to read, so Reload is not offered.
        QVERIFY(editor->_notice->action_button()->isHidden());
    } else {
        QCOMPARE(text, edited ? QStringLiteral("watched.txt changed on disk. Reload reads it again and drops the "
                                               "edits made in this tab.")
                              : QStringLiteral("watched.txt changed on disk."));
        QVERIFY(!editor->_notice->action_button()->isHidden());
        QCOMPARE(editor->_notice->action_button()->text(), QStringLiteral("Reload"));
    }
    QVERIFY(w.prompter->requests.isEmpty());
}

void TestDiskChange::noticeFollowsTheModifiedState()
{
    // The notice came while the tab was unedited; the first key typed after it makes
    // Reload a loss, and the notice says so then, not only at the next look at the file.
    ScriptedWindow w;
    const QString file = writeFile(*dir, QStringLiteral("typed.txt"), Original);
    CodeEditor *editor = open_shown(w, file);
    QVERIFY(editor);
    QVERIFY(change_on_disk(QStringLiteral("rewrite"), file));
    QTRY_VERIFY(notice_visible(editor));
    QCOMPARE(editor->_notice->text(), QStringLiteral("typed.txt changed on disk."));
    type_a_character(editor);
    QTRY_COMPARE(editor->_notice->text(), QStringLiteral("typed.txt changed on disk. Reload reads it again and "
                                                         "drops the edits made in this tab."));
    // Undone back to the text as read, the warning goes again.
    editor->undo();
    // Undo brings the document back to its unmodified state, and the notice has to follow that
    // change in this direction as well.
    QTRY_COMPARE(editor->_notice->text(), QStringLiteral("typed.txt changed on disk."));
    QVERIFY(w.prompter->requests.isEmpty());
}

void TestDiskChange::focusShowsTheNotice()
{
    ScriptedWindow w;
    const QString file = writeFile(*dir, QStringLiteral("focus.txt"), Original);
    CodeEditor *editor = open_shown(w, file);
    QVERIFY(editor);
    CodeEditor *other = w->_new_tab(w->left_tabs);
    // Only focus speaks here: the watcher is kept quiet.
    w->_disk_watcher->blockSignals(true);
    // Signals sent while the watcher is blocked are dropped and not delivered later, so a notice
    // seen from here on can only come from a focus change.
    QVERIFY(change_on_disk(QStringLiteral("rewrite"), file));
    QTest::qWait(100);
    QVERIFY(!notice_visible(editor));
    // Clicking the tab gives its editor the focus.
    QTabBar *bar = w->left_tabs->tabBar();
    // The file was opened first and is tab 0; the empty tab made after it is in front, so the
    // click is a real switch.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QTRY_VERIFY(editor->hasFocus());
    QTRY_VERIFY(notice_visible(editor));
    QCOMPARE(editor->_notice->text(), QStringLiteral("focus.txt changed on disk."));

    // The window gaining focus looks at every tab: the one not in front too.
    editor->_notice->dismiss();
    w->left_tabs->setCurrentWidget(other);
    other->setFocus();
    // A dismissed notice returns only for a further change, so the file has to change again before
    // the second half can show anything.
    QVERIFY(change_on_disk(QStringLiteral("append"), file));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    // The other window has to take the activation first; otherwise activating the main window
    // below would be no change and would trigger no look at the files.
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QVERIFY(!notice_visible(editor));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QTRY_VERIFY(notice_visible(editor));
}

void TestDiskChange::dismissedNoticeStaysAwayUntilTheNextChange()
{
    ScriptedWindow w;
    const QString file = writeFile(*dir, QStringLiteral("dismiss.txt"), Original);
    CodeEditor *editor = open_shown(w, file);
    QVERIFY(editor);
    QVERIFY(change_on_disk(QStringLiteral("rewrite"), file));
    QTRY_VERIFY(notice_visible(editor));
    QTest::mouseClick(editor->_notice->dismiss_button(), Qt::LeftButton);
    QVERIFY(!notice_visible(editor));
    // Looks at the files directly, without waiting for an event: a second look at the state
    // already dismissed must not bring the notice back.
    w->_check_disk_changes();
    QVERIFY(!notice_visible(editor));
    QVERIFY(change_on_disk(QStringLiteral("append"), file));
    QTRY_VERIFY(notice_visible(editor));
}

void TestDiskChange::reloadFromTheNoticeKeepsThePlace()
{
    ScriptedWindow w;
    w->_new_tab(w->left_tabs);
    const QString file = writeFile(*dir, QStringLiteral("reload.txt"), Original);
    CodeEditor *editor = open_shown(w, file);
    QVERIFY(editor);
    w->_new_tab(w->left_tabs);
    // The last _new_tab came to the front. The file's tab now stands in the middle, at index 1 of
    // 3, so a replacement put at either end would be caught by widget(1) below.
    w->left_tabs->setCurrentWidget(editor);
    type_a_character(editor);
    // Another program writes it in another encoding: Reload goes through Open's detection.
    QVERIFY(put_file(file, QByteArray::fromHex("fffe6800e9000a00")));
    QTRY_VERIFY(notice_visible(editor));
    QTest::mouseClick(editor->_notice->action_button(), Qt::LeftButton);
    // Only the pointer's value is compared. From here on the old editor may be gone, so the checks
    // go through the editor found at its index.
    QTRY_VERIFY(w->left_tabs->indexOf(editor) < 0);
    QCOMPARE(w->left_tabs->count(), 3);
    auto *fresh = qobject_cast<CodeEditor *>(w->left_tabs->widget(1));
    QVERIFY(fresh);
    QCOMPARE(fresh->document()->toPlainText(), QStringLiteral("h\u00e9\n"));
    // The encoding has to come from the bytes now on disk and not be carried over from the tab
    // that was replaced.
    QCOMPARE(fresh->encoding, QStringLiteral("utf-16-le"));
    QCOMPARE(fresh->path, file);
    QVERIFY(!fresh->document()->isModified());
    QCOMPARE(w->left_tabs->currentWidget(), fresh);
    QVERIFY(!notice_visible(fresh));
    QVERIFY(w.prompter->requests.isEmpty());
}

void TestDiskChange::reloadOfABigFileReplacesTheTabOnceItIsIn()
{
    // Read in the background and put in over many turns: until it is all in, the old
    // tab stays where it was and cannot be edited.
    ScriptedWindow w;
    // 65,536, far below the 500,000 characters of the first file and the 1,100,000 of the second,
    // so both loads take the path for big files.
    w->tuning.threshold = 64 * 1024;
    const QString file = writeFile(*dir, QStringLiteral("big.txt"), QByteArray("line\n").repeated(100000));
    CodeEditor *editor = open_shown(w, file);
    QVERIFY(editor);
    // The first load has to finish before the file is changed, so that the reload starts from a
    // complete tab.
    QTRY_VERIFY(!editor->is_loading());
    QVERIFY(put_file(file, QByteArray("other line\n").repeated(100000)));
    QTRY_VERIFY(notice_visible(editor));
    QTest::mouseClick(editor->_notice->action_button(), Qt::LeftButton);
    // Checked straight after the click, before the event loop runs again: the old tab and the one
    // being filled are both there.
    QCOMPARE(w->left_tabs->count(), 2);
    QVERIFY(editor->isReadOnly());
    // Falls back to one tab when the old one is removed, and only then is widget(0) sure to be the
    // new editor.
    QTRY_COMPARE(w->left_tabs->count(), 1);
    auto *fresh = qobject_cast<CodeEditor *>(w->left_tabs->widget(0));
    QTRY_VERIFY(!fresh->is_loading());
    // 100,000 lines that each end in a break leave one empty block after the last break, which
    // makes 100,001.
    QCOMPARE(fresh->document()->blockCount(), 100001);
    QVERIFY(fresh->document()->firstBlock().text() == QStringLiteral("other line"));
    QVERIFY(!fresh->document()->isModified());
}

void TestDiskChange::failedReloadKeepsTheDocument()
{
    ScriptedWindow w;
    const QString file = writeFile(*dir, QStringLiteral("fails.txt"), Original);
    CodeEditor *editor = open_shown(w, file);
    QVERIFY(editor);
    type_a_character(editor);
    QVERIFY(change_on_disk(QStringLiteral("folder"), file));
    w->_reload_from_disk(editor);
    QCOMPARE(w.prompter->kinds(), QStringList{QStringLiteral("critical")});
    QCOMPARE(w->left_tabs->count(), 1);
    QCOMPARE(w->left_tabs->widget(0), editor);
    QCOMPARE(editor->document()->toPlainText(), QStringLiteral("one\ntwo\nx"));
    QVERIFY(editor->document()->isModified());
    // A reload can make the old tab read-only while it runs, as the big file shows, so a failed
    // one must leave it open to edits again.
    QVERIFY(!editor->isReadOnly());
}

void TestDiskChange::twoTabsOnOneFileStaySafe()
{
    // A second tab saved as the first one's file: the first now holds an old copy.
    ScriptedWindow w;
    const QString file = writeFile(*dir, QStringLiteral("shared.txt"), Original);
    CodeEditor *first = open_shown(w, file);
    QVERIFY(first);
    CodeEditor *second = w->_new_tab(w->left_tabs);
    second->textCursor().insertText(QStringLiteral("from the second tab\n"));
    w.prompter->saveAnswers.enqueue(file);
    QVERIFY(w->_save_as_widget(second));
    QCOMPARE(file_bytes(file), QByteArray("from the second tab\n"));
    // The write came from this same window, yet it is a foreign change to the first tab: what a
    // tab knows of its file is kept for each tab, not for the path.
    QTRY_VERIFY(notice_visible(first));
    w->left_tabs->setCurrentWidget(first);
    first->setFocus();
    type_a_character(first);
    press_save(w.window.get());
    // "save" is the second tab's Save As prompt and "question" the first tab's Ctrl+S. No answer
    // is queued for the question, so it ends in Cancel and the second tab's text survives.
    QCOMPARE(w.prompter->kinds(), (QStringList{QStringLiteral("save"), QStringLiteral("question")}));
    QCOMPARE(file_bytes(file), QByteArray("from the second tab\n"));
}

void TestDiskChange::openingAnOpenFileSwitchesToItsTab_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the same path") << QStringLiteral("same");
    QTest::newRow("through a symbolic link") << QStringLiteral("symlink");
    QTest::newRow("through a second hard link") << QStringLiteral("hardlink");
    QTest::newRow("a path with dot components") << QStringLiteral("dots");
    QTest::newRow("from the command line or a second launch") << QStringLiteral("external");
    QTest::newRow("from the Open dialog") << QStringLiteral("dialog");
}

void TestDiskChange::openingAnOpenFileSwitchesToItsTab()
{
    QFETCH(QString, how);
    ScriptedWindow w;
    const QString file = writeFile(*dir, QStringLiteral("twice.txt"), Original);
    CodeEditor *editor = open_shown(w, file);
    QVERIFY(editor);
    type_a_character(editor);
    CodeEditor *other = w->_new_tab(w->left_tabs);
    QCOMPARE(w->left_tabs->currentWidget(), other);
    QString again = file;
    if (how == QLatin1String("symlink")) {
        again = path(QStringLiteral("link.txt"));
        QVERIFY(QFile::link(file, again));
    } else if (how == QLatin1String("hardlink")) {
        again = path(QStringLiteral("hard.txt"));
        // A hard link is a second name for the same file, and resolving the path does not lead
        // back to the first name. Comparing paths is not enough for this row; the files themselves
        // have to be compared.
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(again).constData()), 0);
    } else if (how == QLatin1String("dots")) {
        again = dir->path() + QStringLiteral("/./sub/../twice.txt");
        // The folder must exist before the path is opened: the system walks it part by part, and
        // "sub/.." fails when there is no sub.
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("sub")));
    }
    if (how == QLatin1String("external")) {
        w->_open_external_paths({again});
    } else if (how == QLatin1String("dialog")) {
        w.prompter->openAnswers.enqueue({again});
        w->file_open();
    } else {
        QCOMPARE(w->_open_in_tabs(w->left_tabs, again), editor);
    }
    // The edited tab and the empty one: a third would mean the file was opened twice. The right
    // pane is checked too, so the file cannot have gone there instead.
    QCOMPARE(w->left_tabs->count(), 2);
    QCOMPARE(w->right_tabs->count(), 0);
    QCOMPARE(w->left_tabs->currentWidget(), editor);
    // The edit is still there: nothing was read again.
    QCOMPARE(editor->document()->toPlainText(), QStringLiteral("one\ntwo\nx"));
}

QTEST_MAIN(TestDiskChange)
#include "tst_diskchange.moc"
