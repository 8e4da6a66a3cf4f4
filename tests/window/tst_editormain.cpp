/*
 * Builds real main windows, drives them by direct calls, menu actions and simulated input, and
 * compares tabs, titles, the target editor and stored settings with expected values. Functions
 * ending in _data fill a table, and Qt Test runs the function with the matching name once per row.
 * Windows come from make_window(), which installs a scripted prompter and keeps a pointer to it,
 * so a test can check that no question was put to the user. The settings tests also communicate
 * through the QSettings store: one window or a block of code writes it and the next window reads
 * it, so the order of writing, closing and constructing matters there.
 */
#include "editor/codeeditor.h"
#include "support/scriptedprompter.h"
#include "support/testsettings.h"
#include "window/editormain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryFile>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

class TestEditorMain : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() by name before every test function and again before every data row. The
    // defaults tests depend on this, because other tests and rows write to the same store.
    void init() { use_empty_test_settings(); }

    void firstLaunchDefaults();
    void menusInOrder();
    void settingsSurviveARestart();
    void garbageSettingsGiveDefaults_data();
    void garbageSettingsGiveDefaults();
    void aStoreThatIsNoFileGivesDefaults_data();
    void aStoreThatIsNoFileGivesDefaults();
    void newTabTitleAndModifiedState_data();
    void newTabTitleAndModifiedState();
    void newGoesToThePaneOfTheTarget();
    void newTabWrapsWhenWordWrapIsOn();
    void typingMarksTheTitle();
    void targetPrefersTheRememberedEditor();
    void targetForgetsAClosedTab();
    void targetFollowsFocusedPane();
    void copyActsOnTheClickedRightEditor();
    void clickOnFocusedEditorMakesItTheTarget();
    void rightClickMakesItTheTarget();
    void shortcutsAnswerAnywhere();
    void deleteCommand_data();
    void deleteCommand();
    void closeKeepsPaneAndMode();
    void retitleFollowsPath();
    void textMembersDelegate();
    void baseName_data();
    void baseName();

private:
    // The constructor has already run when the prompter is installed, so the scripted one sees
    // only what is asked afterwards.
    std::unique_ptr<EditorMain> make_window()
    {
        auto window = std::make_unique<EditorMain>();
        auto prompter = std::make_unique<ScriptedPrompter>();
        // The address has to be taken before the move, which leaves the local unique_ptr null.
        scripted = prompter.get();
        window->set_prompter(std::move(prompter));
        return window;
    }
    // Not owned: the window receives the prompter. It refers to the prompter of the window made
    // last, so it must not be used once that window is gone.
    ScriptedPrompter *scripted = nullptr;
};

void TestEditorMain::firstLaunchDefaults()
{
    auto window = make_window();
    QCOMPARE(window->size(), QSize(1400, 900));
    QCOMPARE(window->minimumSize(), QSize(800, 600));
    QCOMPARE(window->windowTitle(), QStringLiteral("Quillmire - Ulvenmark"));
    QCOMPARE(window->left_tabs->count(), 0);
    QCOMPARE(window->right_tabs->count(), 0);
    // isHidden() is used because the window itself has not been shown: isVisible() would be false
    // for the left pane as well and would prove nothing.
    QVERIFY(window->right_tabs->isHidden());
    QCOMPARE(window->encoding_label->text(), QStringLiteral("UTF-8"));
    QCOMPARE(window->encoding_label->styleSheet(), QStringLiteral("QLabel { padding: 2px 8px; }"));
    QCOMPARE(window->mode, QStringLiteral("Mono"));
    QCOMPARE(window->default_encoding, QStringLiteral("utf-8"));
    QVERIFY(!window->dark_mode);
    QVERIFY(!window->word_wrap_on);
    // This colour tells the light style from the dark one, which settingsSurviveARestart
    // recognises by #1e1e1e.
    QVERIFY(window->styleSheet().contains(QStringLiteral("#f5f5f5")));
    QVERIFY(!window->splitter->childrenCollapsible());
    QCOMPARE(window->splitter->widget(0), window->left_tabs);
    QCOMPARE(window->splitter->widget(1), window->right_tabs);
    // With no tab in either pane there is no target, and the answer is null rather than some
    // placeholder editor.
    QVERIFY(window->_current() == nullptr);
}

void TestEditorMain::menusInOrder()
{
    auto window = make_window();
    window->_create_menus();   // a second call changes nothing
    QStringList titles;
    // The "&" before a title's access key is not part of the title a user reads.
    for (QAction *action : window->menuBar()->actions())
        titles << action->text().remove(QLatin1Char('&'));
    // The whole list is compared, so a repeated build shows up too: nine titles added twice would
    // give eighteen entries.
    QCOMPARE(titles, (QStringList{"File", "Edit", "Format", "Encoding", "View", "Tools", "Mode",
                                  "Compare", "Help"}));
    // The standard key resolves to whatever the platform uses for New, while Redo is pinned to
    // Ctrl+Y everywhere.
    QCOMPARE(window->new_act->shortcut(), QKeySequence(QKeySequence::New));
    QCOMPARE(window->redo_act->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));
    QCOMPARE(window->delete_act->shortcut(), QKeySequence(Qt::Key_Delete));
    QVERIFY(window->exit_act->shortcut().isEmpty());
}

// The first window lives in its own scope, so it is closed and destroyed before the store is
// inspected and the second window is constructed from it.
void TestEditorMain::settingsSurviveARestart()
{
    {
        auto window = make_window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->resize(1000, 700);
        // A hidden pane takes no space in a splitter, so the right pane must be shown before sizes
        // are given to both.
        window->right_tabs->show();
        // The uneven split is deliberate: at a width of 1000 it comes to roughly one third and two
        // thirds, which cannot be mistaken for an even default.
        window->splitter->setSizes({300, 600});
        window->word_wrap_on = true;
        window->dark_mode = true;
        window->default_encoding = QStringLiteral("latin-1");
        window->last_open_folder = QStringLiteral("/tmp/open-here");
        window->last_save_folder = QStringLiteral("/tmp/save-here");
        // close() returns true only if the window accepted the close event, so a refused close
        // fails here and not later as a missing key.
        QVERIFY(window->close());
    }
    // A separate QSettings object with the same organisation and application names opens the same
    // store, so the keys are checked without relying on the window's own reading code.
    QSettings store(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire"));
    for (const char *key : {"geometry", "windowState", "splitter", "word_wrap_on", "default_encoding",
                            "dark_mode", "last_open_folder", "last_save_folder"})
        QVERIFY2(store.contains(QLatin1String(key)), key);

    auto again = make_window();
    QCOMPARE(again->size(), QSize(1000, 700));
    QVERIFY(again->word_wrap_on);
    QVERIFY(again->dark_mode);
    QVERIFY(again->styleSheet().contains(QStringLiteral("#1e1e1e")));
    QCOMPARE(again->default_encoding, QStringLiteral("latin-1"));
    QCOMPARE(again->last_open_folder, QStringLiteral("/tmp/open-here"));
    QCOMPARE(again->last_save_folder, QStringLiteral("/tmp/save-here"));
    // Without this the right pane would report a size of 0 and the comparison below would fail
    // however well the splitter was restored.
    again->right_tabs->show();
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    const QList<int> sizes = again->splitter->sizes();
    QCOMPARE(sizes.size(), 2);
    // Only the order of the sizes is checked, since the exact pixels depend on the handle width
    // and the layout.
    QVERIFY2(sizes[0] < sizes[1], "splitter sizes were not restored");
}

void TestEditorMain::garbageSettingsGiveDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // The length counts two control bytes and seven letters. The escape \x02 ends before the g,
    // which is not a hexadecimal digit.
    QTest::newRow("geometry of random bytes") << "geometry" << QVariant(QByteArray("\x01\x02garbage", 9));
    QTest::newRow("geometry as text") << "geometry" << QVariant(QStringLiteral("not a geometry"));
    QTest::newRow("window state of random bytes") << "windowState" << QVariant(QByteArray("zzzz"));
    // The length must be given because of the zero byte: without it the array would end after the
    // first two bytes.
    QTest::newRow("splitter of random bytes") << "splitter" << QVariant(QByteArray("\xff\xfe\x00\x01", 4));
    // QVariant turns any string other than an empty one, "0" or "false" into true, so a bare
    // toBool() would switch word wrap on for "banana". The expected result is off.
    QTest::newRow("word wrap as a word") << "word_wrap_on" << QVariant(QStringLiteral("banana"));
    QTest::newRow("dark mode as a list") << "dark_mode" << QVariant(QStringList{"a", "b"});
}

void TestEditorMain::garbageSettingsGiveDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    {
        // The inner scope together with sync() puts the value into the store before the window's
        // constructor reads it.
        QSettings store(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire"));
        store.setValue(key, value);
        store.sync();
    }
    auto window = make_window();
    // The same full set of defaults is expected for every row, so one bad value must not disturb
    // the settings next to it.
    QCOMPARE(window->size(), QSize(1400, 900));
    QVERIFY(!window->word_wrap_on);
    QVERIFY(!window->dark_mode);
    QVERIFY(window->right_tabs->isHidden());
    QVERIFY(scripted->requests.isEmpty());
}

void TestEditorMain::aStoreThatIsNoFileGivesDefaults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo" << "Not a regular file (a FIFO)";
    // The reason describes what the link leads to, not the link itself.
    QTest::newRow("link to /dev/zero") << "zero" << "Not a regular file (a character device)";
    QTest::newRow("folder") << "folder" << "Is a directory";
}

// The window has to start, show and close normally on defaults, report the problem once on stderr,
// and leave whatever stands at the store's path as it was.
void TestEditorMain::aStoreThatIsNoFileGivesDefaults()
{
    // Before the check a FIFO held the constructor for good (the suite's time-out ended
    // the test) and /dev/zero was read until memory ran out.
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // The temporary QSettings only supplies the path and is destroyed at the end of this
    // statement, before anything is put in the store's place.
    const QString store = QSettings(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire")).fileName();
    // A file already at this path would make mkfifo, the link or the folder creation fail.
    QFile::remove(store);
    if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(store).constData(), 0600) == 0);
    else if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), store));
    else
        QVERIFY(QDir().mkpath(store));

    QTemporaryFile told;
    QVERIFY(told.open());
    // stderr is redirected at descriptor level, so text is caught whichever stream or library call
    // writes it. The duplicate keeps the original open so that it can be put back.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(told.handle(), STDERR_FILENO);
    auto window = make_window();
    // A value that differs from the default gives the closing window something to save, so an
    // attempt to write to the unusable store would have a visible effect.
    window->word_wrap_on = true;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(window->close());
    // The window is destroyed while stderr is still redirected, so output from its destructor is
    // caught too. The flush that follows must come before the descriptor is restored, or buffered
    // text would go to the real stderr.
    window.reset();
    ::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    // The duplicated descriptor shares its file offset with the temporary file, so after the
    // writes the position is at the end and must be moved back before reading.
    QVERIFY(told.seek(0));
    // Comparing the complete output also proves that the message appears exactly once: a second
    // warning at closing time would make the text longer.
    QCOMPARE(QString::fromLocal8Bit(told.readAll()),
             QStringLiteral("quillmire: cannot use the settings store %1: %2; starting with the default "
                            "settings, which will not be kept.\n").arg(store, reason));
    // Nothing was written where the store should be: it is what it was.
    const QFileInfo after(store);
    // Each kind needs its own check. A FIFO exists but is not a regular file, and the link is
    // compared by its target because most QFileInfo queries look through a link.
    QVERIFY(kind == QLatin1String("fifo") ? !after.isFile() && after.exists()
            : kind == QLatin1String("zero") ? after.isSymLink() && after.symLinkTarget() == QLatin1String("/dev/zero")
                                            : after.isDir());
    // One of the two calls fits the kind at hand: remove() takes away the FIFO or the link,
    // rmdir() the empty folder. The other fails without effect, so the results are not checked.
    QFile::remove(store);
    QDir().rmdir(store);
    // And the next start with a good store reads it again.
    auto again = make_window();
    // The earlier window had set this to true, so false shows that its settings were indeed not
    // kept.
    QVERIFY(!again->word_wrap_on);
    QCOMPARE(again->settings.fileName(), store);
}

void TestEditorMain::newTabTitleAndModifiedState_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    // Text handed to a new tab exists nowhere on disk, so it counts as an unsaved change and earns
    // the star, while an empty tab starts unmodified.
    QTest::newRow("empty text") << QString() << "Untitled";
    QTest::newRow("some text") << "hello" << "*Untitled";
}

void TestEditorMain::newTabTitleAndModifiedState()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    auto window = make_window();
    // The default is changed before the tab is made, because the new editor takes its encoding
    // from it at creation.
    window->default_encoding = QStringLiteral("cp1252");
    CodeEditor *editor = window->_new_tab(window->left_tabs, text);
    QCOMPARE(window->left_tabs->tabText(0), title);
    QCOMPARE(editor->document()->isModified(), !text.isEmpty());
    QCOMPARE(editor->toPlainText(), text);
    QCOMPARE(editor->encoding, QStringLiteral("cp1252"));
    QCOMPARE(editor->mode(), QStringLiteral("Plain Text"));
    QCOMPARE(window->left_tabs->currentWidget(), editor);
    QCOMPARE(window->_current(), editor);
    QCOMPARE(editor->wordWrapMode(), QTextOption::NoWrap);
}

// With no target New opens on the left. Once a right-pane editor is the target, New adds its tab
// there: the right pane goes from 1 to 2 and the left stays at 1.
void TestEditorMain::newGoesToThePaneOfTheTarget()
{
    auto window = make_window();
    window->file_new();
    QCOMPARE(window->left_tabs->count(), 1);
    QCOMPARE(window->left_tabs->tabText(0), QStringLiteral("Untitled"));

    window->right_tabs->show();
    CodeEditor *right = window->_new_tab(window->right_tabs);
    window->_set_target_editor(right);
    window->file_new();
    QCOMPARE(window->right_tabs->count(), 2);
    QCOMPARE(window->left_tabs->count(), 1);
}

void TestEditorMain::newTabWrapsWhenWordWrapIsOn()
{
    auto window = make_window();
    // Set before the tab is created, since this checks what a new editor picks up and not a later
    // change to an open one.
    window->word_wrap_on = true;
    CodeEditor *editor = window->_new_tab(window->left_tabs);
    QCOMPARE(editor->wordWrapMode(), QTextOption::WordWrap);
}

void TestEditorMain::typingMarksTheTitle()
{
    auto window = make_window();
    window->show();
    CodeEditor *editor = window->_new_tab(window->left_tabs);
    QTest::keyClicks(editor, QStringLiteral("hi"));
    QCOMPARE(window->left_tabs->tabText(0), QStringLiteral("*Untitled"));
    // The two typed letters may form one undo step or two. Undoing twice covers both cases, as an
    // undo with nothing left does nothing.
    editor->undo();
    editor->undo();
    QTRY_COMPARE(window->left_tabs->tabText(0), QStringLiteral("Untitled"));
}

void TestEditorMain::targetPrefersTheRememberedEditor()
{
    auto window = make_window();
    CodeEditor *first = window->_new_tab(window->left_tabs);
    CodeEditor *second = window->_new_tab(window->left_tabs);
    QCOMPARE(window->_current(), second);
    // The second tab stays the visible one, so only the remembered editor can make the answer
    // change to the first.
    window->_set_target_editor(first);
    QCOMPARE(window->_current(), first);
}

void TestEditorMain::targetForgetsAClosedTab()
{
    auto window = make_window();
    CodeEditor *keep = window->_new_tab(window->left_tabs);
    CodeEditor *gone = window->_new_tab(window->left_tabs);
    window->_close_tab_with_prompt(window->left_tabs, 1);
    // Still alive (deleted later) but in no pane: never the target.
    QVERIFY(window->_current() != gone);
    QCOMPARE(window->_current(), keep);
    // Even naming the closed editor explicitly must not bring it back: an editor outside both
    // panes is passed over and the open tab is the answer.
    window->_set_target_editor(gone);
    QCOMPARE(window->_current(), keep);
    // The QPointer turns null when the editor is destroyed, and QTRY_VERIFY runs the event loop,
    // which the deferred deletion needs.
    QPointer<CodeEditor> watch(gone);
    QTRY_VERIFY(watch.isNull());
    // The remembered editor must read as null by now and not as a dangling pointer.
    QVERIFY(window->_last_focused_editor.isNull());
    QCOMPARE(window->_current(), keep);

    // Closing the only tab empties the pane; the next New goes left.
    window->_close_tab_with_prompt(window->left_tabs, 0);
    QCOMPARE(window->left_tabs->count(), 0);
    QVERIFY(window->_current() == nullptr);
    window->file_new();
    QCOMPARE(window->left_tabs->count(), 1);
}

void TestEditorMain::targetFollowsFocusedPane()
{
    auto window = make_window();
    window->show();
    // The window must be active, not merely visible, because keyboard focus takes effect only in
    // the active window.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->right_tabs->show();
    window->_new_tab(window->left_tabs);
    CodeEditor *right = window->_new_tab(window->right_tabs);
    // An editor remembered but moved out of every pane is kept, and the focus decides.
    auto *stray = new CodeEditor(window.get());
    right->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), right);
    window->_set_target_editor(stray);
    QCOMPARE(window->_current(), right);
    // Falling back to the focused editor only affects the answer; the remembered editor is not
    // overwritten.
    QCOMPARE(window->_last_focused_editor.data(), stray);
}

void TestEditorMain::copyActsOnTheClickedRightEditor()
{
    auto window = make_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->right_tabs->show();
    CodeEditor *left = window->_new_tab(window->left_tabs, QStringLiteral("left text"));
    CodeEditor *right = window->_new_tab(window->right_tabs, QStringLiteral("right text"));
    // The click goes to the viewport because that is the widget which receives mouse events in a
    // scrolling text editor. Selecting comes afterwards, since a click would drop the selection.
    QTest::mouseClick(right->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    right->selectAll();
    // Both editors hold a full selection, so copying from the wrong pane would yield "left text"
    // instead of an empty clipboard.
    left->selectAll();
    // The focus then goes elsewhere in the window, as it does while a menu is open.
    auto *elsewhere = new QLineEdit(window->statusBar());
    elsewhere->show();
    elsewhere->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), elsewhere);
    // Cleared so that text from an earlier copy cannot make the comparison pass.
    QApplication::clipboard()->clear();
    window->copy_act->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("right text"));
}

void TestEditorMain::clickOnFocusedEditorMakesItTheTarget()
{
    auto window = make_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    CodeEditor *focused = window->_new_tab(window->left_tabs);
    CodeEditor *other = window->_new_tab(window->left_tabs);
    window->left_tabs->setCurrentIndex(0);
    focused->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focused);
    window->_set_target_editor(other);   // made the target some other way meanwhile
    // The editor already has the focus, so this click causes no change of focus. The click itself
    // has to make it the target.
    QTest::mouseClick(focused->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QCOMPARE(window->_last_focused_editor.data(), focused);
}

void TestEditorMain::rightClickMakesItTheTarget()
{
    auto window = make_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->right_tabs->show();
    window->_new_tab(window->left_tabs);
    CodeEditor *right = window->_new_tab(window->right_tabs);
    // The left editor is made the target first, so the final check can succeed only if opening the
    // menu changed it.
    window->_set_target_editor(qobject_cast<CodeEditor *>(window->left_tabs->widget(0)));
    bool menuShown = false;
    // The menu runs its own loop: close it from inside that loop and check afterwards.
    QTimer::singleShot(50, this, [&menuShown] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    // This call returns only when the menu has closed, which is why the timer had to be started
    // before it.
    right->_context_menu(QPoint(10, 10));
    QVERIFY(menuShown);
    QCOMPARE(window->_current(), right);
}

void TestEditorMain::shortcutsAnswerAnywhere()
{
    auto window = make_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->right_tabs->show();
    CodeEditor *right = window->_new_tab(window->right_tabs, QStringLiteral("abc"));
    QTRY_COMPARE(QApplication::focusWidget(), right);
    // New from inside a right-pane editor opens the tab beside it.
    QTest::keySequence(right, window->new_act->shortcut());
    QCOMPARE(window->right_tabs->count(), 2);
    // Delete removes exactly one character, whichever of the editor and the action takes it.
    CodeEditor *left = window->_new_tab(window->left_tabs, QStringLiteral("abcd"));
    QTRY_COMPARE(QApplication::focusWidget(), left);
    QTextCursor cursor = left->textCursor();
    // Position 1 lies between a and b, so one deletion gives "acd". If both the editor and the
    // action handled the key, the result would be "ad".
    cursor.setPosition(1);
    left->setTextCursor(cursor);
    QTest::keyClick(left, Qt::Key_Delete);
    QCOMPARE(left->toPlainText(), QStringLiteral("acd"));
    // Close (Ctrl+W or Ctrl+F4, as the platform has it) closes the target; a tab with no
    // unsaved change closes without a question.
    left->document()->setModified(false);
    // An empty shortcut would send no key at all, and the failure would then look like a tab that
    // refuses to close.
    QVERIFY(!window->close_tab_act->shortcut().isEmpty());
    QTest::keySequence(left, window->close_tab_act->shortcut());
    QCOMPARE(window->left_tabs->count(), 0);
    QVERIFY(scripted->requests.isEmpty());
}

// Equal anchor and position mean no selection. From 1 to 3 the selection covers "bc" and leaves
// "ad", and position 4 is the end of "abcd", where no character follows.
void TestEditorMain::deleteCommand_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no selection deletes the next character") << 1 << 1 << "acd";
    QTest::newRow("selection removes exactly the selection") << 1 << 3 << "ad";
    QTest::newRow("end of the document changes nothing") << 4 << 4 << "abcd";
}

void TestEditorMain::deleteCommand()
{
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, expected);
    auto window = make_window();
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("abcd"));
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(anchor);
    // The first setPosition() moves both ends of the cursor; KeepAnchor moves only the position,
    // which creates the selection.
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    window->edit_delete();
    QCOMPARE(editor->toPlainText(), expected);
}

void TestEditorMain::closeKeepsPaneAndMode()
{
    auto window = make_window();
    window->right_tabs->show();
    window->_new_tab(window->right_tabs);
    window->file_close_tab();
    QCOMPARE(window->right_tabs->count(), 0);
    // An emptied right pane stays open: closing its last tab changes neither the layout nor the
    // mode.
    QVERIFY(!window->right_tabs->isHidden());
    QCOMPARE(window->mode, QStringLiteral("Mono"));
    window->file_close_tab();   // nothing left: nothing happens
    QVERIFY(scripted->requests.isEmpty());
}

void TestEditorMain::retitleFollowsPath()
{
    auto window = make_window();
    CodeEditor *editor = window->_new_tab(window->left_tabs);
    editor->path = QStringLiteral("/some/folder/notes.txt");
    // Assigning the path does not update the tab, so the title is refreshed by hand. The later
    // change of the modified flag reaches the title without such a call.
    window->_retitle(editor);
    QCOMPARE(window->left_tabs->tabText(0), QStringLiteral("notes.txt"));
    editor->document()->setModified(true);
    QCOMPARE(window->left_tabs->tabText(0), QStringLiteral("*notes.txt"));
}

void TestEditorMain::textMembersDelegate()
{
    auto window = make_window();
    window->default_encoding = QStringLiteral("cp1252");
    // A file that does not exist gives nothing to examine, so the result is the window's default
    // encoding.
    QCOMPARE(window->_detect_encoding(QStringLiteral("/no/such/file")), QStringLiteral("cp1252"));
    // The CR LF pair becomes one LF, the no-break space an ordinary space, and the zero-width
    // space disappears.
    QCOMPARE(EditorMain::_normalize_line_endings(QString::fromUtf16(u"a\r\nb\u00A0\u200B")),
             QStringLiteral("a\nb "));
    // Here the lone CR and the DEL character are dropped without replacement, while the no-break
    // space is kept, unlike in the normalisation above.
    QCOMPARE(EditorMain::_clean_text_aggressive(QString::fromUtf16(u"a\rb\u007F\u00A0")),
             QString::fromUtf16(u"ab\u00A0"));
}

void TestEditorMain::baseName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "/a/b/c.txt" << "c.txt";
    QTest::newRow("no folder") << "c.txt" << "c.txt";
    QTest::newRow("dot file") << "/a/.py" << ".py";
    // The name is whatever follows the last slash, so a path ending in one gives an empty name and
    // not "b".
    QTest::newRow("trailing slash") << "/a/b/" << "";
}

void TestEditorMain::baseName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(EditorMain::base_name(path), name);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEditorMain)
#include "tst_editormain.moc"
