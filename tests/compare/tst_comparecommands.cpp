/*
 * Drives a whole main window through its compare commands and checks what a user would notice: the
 * mode, the two panes, the status line, the message boxes and the marks in the editors. Qt Test
 * calls init() before each test function and each data row, so a run starts with emptied settings,
 * a new window and a new temporary folder. Dialogs are answered by a scripted prompter: a test
 * queues the answers, gives the command, then reads back the recorded requests. Panes are filled
 * through tab(), which leaves a tab unmodified, so text meant to count as unsaved is added
 * afterwards.
 */
#include "compare/tabpickerdialog.h"
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Compare mode and the commands that compare the two panes' current documents.
class TestCompareCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    // The temporary folder outlives the window: dir is replaced in the next init(), so the files
    // still exist while the window is destroyed.
    void cleanup() { w.reset(); }

    void actionsLabelsAndShortcuts_data();
    void actionsLabelsAndShortcuts();
    void shortcutsAnswerInsideAnEditor();
    void failureBoxes_data();
    void failureBoxes();
    void toggleShowsAndHides();
    void roadsIntoCompareCheckTheToggle();
    void rightPaneShownBesideTheLeft();
    void runCompareStatusAndPlainText();
    void compareFileAsksBeforeReplacingUnsavedText_data();
    void compareFileAsksBeforeReplacingUnsavedText();
    void compareFileReplacesUnmodifiedTabAtOnce();
    void compareFileIntoEmptyPaneAndKeepsMark();
    void compareFileFromTheRightPane();
    void pickerWithTwoTabsTakesTheOnlyEntry();
    void pickerChoosesATabOfTheOtherPane();
    void pickerCancelledChangesNothing();
    void clearAllHighlights();

private:
    CodeEditor *tab(QTabWidget *pane, const QString &text);
    QString file(const QString &name, const QByteArray &bytes);
    // Two levels of access: w-> reaches the fixture with its prompter, status() and shown(), while
    // (*w)-> reaches the main window's own panes, actions and commands. Null before init() and
    // after cleanup().
    std::unique_ptr<ScriptedWindow> w;
    std::unique_ptr<QTemporaryDir> dir;
};

void TestCompareCommands::init()
{
    // Emptied before the window is built, because a command may store values there, as
    // last_open_folder shows further down, and the next window must not start from them.
    use_empty_test_settings();
    w = std::make_unique<ScriptedWindow>();
    dir = std::make_unique<QTemporaryDir>();
}

CodeEditor *TestCompareCommands::tab(QTabWidget *pane, const QString &text)
{
    CodeEditor *editor = (*w)->_new_tab(pane, text);
    // The flag is cleared before the title is rebuilt, because the title shows it: a modified
    // untitled tab reads *Untitled, an unmodified one Untitled.
    editor->document()->setModified(false);
    (*w)->_retitle(editor);
    return editor;
}

// Takes bytes, not text, so that a test decides on the exact encoding and line ends, even on bytes
// that are not valid UTF-8.
QString TestCompareCommands::file(const QString &name, const QByteArray &bytes)
{
    return writeFile(*dir, name, bytes);
}

// Qt Test runs a data function before it calls init() for the first row, so w is still null here.
// The rows therefore hold the actions' names as text, and the test function looks up the pointers
// in the window of its own row.
void TestCompareCommands::actionsLabelsAndShortcuts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("menu");
    // An empty text gives an empty QKeySequence, so this row asserts that the toggle has no
    // shortcut.
    QTest::newRow("compare mode") << "compare_toggle_act" << "Compare Mode" << "" << "Compare";
    QTest::newRow("compare file") << "compare_file_act" << QString::fromUtf16(u"Compare\u2026") << "Ctrl+Alt+D" << "Compare";
    QTest::newRow("compare tab") << "compare_with_tab_act" << QString::fromUtf16(u"Compare with open tab\u2026")
                                 << "Ctrl+Shift+D" << "Compare";
    QTest::newRow("run compare") << "compare_run_act" << "Run Compare" << "F5" << "Compare";
    QTest::newRow("clear all") << "clear_all_highlights_act" << "Clear All Highlights" << "Ctrl+Alt+K" << "Edit";
    QTest::newRow("move left") << "move_tab_left_act" << "Move Tab Left" << "Ctrl+Shift+," << "Edit";
    QTest::newRow("move right") << "move_tab_right_act" << "Move Tab Right" << "Ctrl+Shift+." << "Edit";
}

void TestCompareCommands::actionsLabelsAndShortcuts()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    QFETCH(QString, shortcut);
    QFETCH(QString, menu);
    const QHash<QString, QAction *> actions{
        {"compare_toggle_act", (*w)->compare_toggle_act}, {"compare_file_act", (*w)->compare_file_act},
        {"compare_with_tab_act", (*w)->compare_with_tab_act}, {"compare_run_act", (*w)->compare_run_act},
        {"clear_all_highlights_act", (*w)->clear_all_highlights_act},
        {"move_tab_left_act", (*w)->move_tab_left_act}, {"move_tab_right_act", (*w)->move_tab_right_act}};
    QAction *action = actions.value(name);
    // value() gives a null pointer for a name that is not in the table, so a mistyped row fails
    // here and does not crash below.
    QVERIFY(action);
    QCOMPARE(action->text(), label);
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    // One comparison serves both cases: it expects true for the toggle and false for the other six
    // actions.
    QCOMPARE(action->isCheckable(), name == "compare_toggle_act");
    QVERIFY(!action->isChecked());
    QMenu *holder = menu == "Edit" ? (*w)->edit_menu : (*w)->compare_menu;
    QVERIFY(holder->actions().contains(action));
    QVERIFY((*w)->actions().contains(action));   // answers its shortcut anywhere in the window
}

void TestCompareCommands::shortcutsAnswerInsideAnEditor()
{
    tab((*w)->left_tabs, QStringLiteral("one"));
    CodeEditor *b = tab((*w)->left_tabs, QStringLiteral("two"));
    // Key events need a focused editor in an active window, hence the window is shown and
    // activated before b gets the focus.
    QVERIFY(w->shown());
    w->window->activateWindow();
    b->setFocus();
    QTest::keySequence(b, (*w)->move_tab_right_act->shortcut());
    QCOMPARE((*w)->right_tabs->currentWidget(), b);
    // The move also compares: b now faces the tab left behind, and "two" differs from "one".
    QCOMPARE(w->status(), QStringLiteral("Different lines highlighted in yellow"));
    (*w)->clear_all_highlights();
    QVERIFY(b->_diff_highlights.isEmpty());
    QTest::keyClick(b, Qt::Key_F5);
    // F5 reached the window's action through the editor and marked the single differing line
    // again, after the marks had been cleared.
    QCOMPARE(b->_diff_highlights.size(), 1);
    QTest::keySequence(b, (*w)->clear_all_highlights_act->shortcut());
    QVERIFY(b->_diff_highlights.isEmpty());
    QTest::keySequence(b, (*w)->move_tab_left_act->shortcut());
    // Index 1 is the end of the left pane, behind the tab that stayed there.
    QCOMPARE((*w)->left_tabs->widget(1), b);
}

// The setup and command columns are keywords that failureBoxes() turns into steps. The text column
// holds the whole message, except in the unreadable row, where it is the beginning and the
// system's reason follows it.
void TestCompareCommands::failureBoxes_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("run in Mono") << "two" << "run" << "information" << "Enable Compare Mode first.";
    QTest::newRow("run with an empty right pane") << "compare left only" << "run" << "warning"
                                                  << "Open a document in each side.";
    QTest::newRow("run with an empty left pane") << "compare right only" << "run" << "warning"
                                                 << "Open a document in each side.";
    QTest::newRow("aligned in Mono") << "two" << "aligned" << "information" << "Enable Compare Mode first.";
    QTest::newRow("aligned with an empty right pane") << "compare left only" << "aligned" << "warning"
                                                      << "Open a document in each side.";
    QTest::newRow("compare file without a document") << "none" << "file" << "information" << "Click a document first.";
    QTest::newRow("picker without a document") << "none" << "picker" << "information" << "Click a document first.";
    QTest::newRow("picker with one tab") << "one" << "picker" << "information" << "Open another tab to compare with.";
    QTest::newRow("compare file unreadable") << "one" << "unreadable" << "critical" << "Failed to read file:\n";
}

void TestCompareCommands::failureBoxes()
{
    QFETCH(QString, setup);
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    if (setup == "two" || setup == "one" || setup == "compare left only")
        tab((*w)->left_tabs, QStringLiteral("a"));
    if (setup == "two")
        tab((*w)->left_tabs, QStringLiteral("b"));
    // Both setups that begin with "compare" enter the mode here. The left tab already exists by
    // now, while the tab of the right-only setup is added afterwards, so each leaves exactly one
    // pane empty.
    if (setup.startsWith("compare"))
        (*w)->compare_toggle_act->trigger();
    if (setup == "compare right only")
        tab((*w)->right_tabs, QStringLiteral("x"));
    // Taken after the setup, so that the check at the end proves that a refused command neither
    // enters nor leaves Compare Mode.
    const QString modeBefore = (*w)->mode;

    if (command == "run")
        (*w)->compare_run_act->trigger();
    else if (command == "aligned")
        (*w)->compare_aligned_act->trigger();
    else if (command == "file")
        (*w)->compare_file_act->trigger();
    else if (command == "picker")
        (*w)->compare_with_tab_act->trigger();
    else if (command == "unreadable") {
        // Nothing was written under this name in the new folder, so reading the chosen file has to
        // fail.
        w->prompter->openAnswers.enqueue({dir->filePath("missing.txt")});
        (*w)->compare_file_act->trigger();
    }
    // The last request is the one to check, because in the unreadable row the open dialog is
    // recorded before the error box.
    const ScriptedPrompter::Request &last = w->prompter->requests.last();
    QCOMPARE(last.kind, kind);
    QCOMPARE(last.title, QStringLiteral("Compare"));
    if (command == "unreadable") {
        QVERIFY2(last.text.startsWith(text), qPrintable(last.text));
        QVERIFY(last.text.contains("No such file or directory"));
        QCOMPARE((*w)->mode, QStringLiteral("Compare"));   // entered before the dialog, and it stays
        // A failed read leaves no empty tab behind in the right pane.
        QCOMPARE((*w)->right_tabs->count(), 0);
        QCOMPARE((*w)->left_tabs->count(), 1);
    } else {
        QCOMPARE(last.text, text);
        QCOMPARE((*w)->mode, modeBefore);
    }
}

void TestCompareCommands::toggleShowsAndHides()
{
    CodeEditor *a = tab((*w)->left_tabs, QStringLiteral("one"));
    (*w)->compare_toggle_act->trigger();
    QCOMPARE((*w)->mode, QStringLiteral("Compare"));
    QVERIFY(!(*w)->right_tabs->isHidden());
    QCOMPARE(w->status(), QStringLiteral("Compare Mode enabled."));
    CodeEditor *x = tab((*w)->right_tabs, QStringLiteral("two"));
    // The second right tab makes it possible to leave the mode while a marked tab is not current:
    // y is compared once, then x is made current again.
    CodeEditor *y = tab((*w)->right_tabs, QStringLiteral("three"));
    (*w)->right_tabs->setCurrentWidget(x);
    (*w)->run_compare();
    QCOMPARE(a->_diff_highlights.size(), 1);
    (*w)->right_tabs->setCurrentWidget(y);
    (*w)->run_compare();
    (*w)->right_tabs->setCurrentWidget(x);

    (*w)->compare_toggle_act->trigger();
    QCOMPARE((*w)->mode, QStringLiteral("Mono"));
    QVERIFY((*w)->right_tabs->isHidden());
    QCOMPARE((*w)->right_tabs->count(), 2);   // hidden, not closed
    QCOMPARE(w->status(), QStringLiteral("Compare Mode disabled."));
    // Leaving the mode clears the marks of the two tabs that are current at that moment, here a
    // and x.
    QVERIFY(a->_diff_highlights.isEmpty());
    QVERIFY(x->_diff_highlights.isEmpty());
    QCOMPARE(y->_diff_highlights.size(), 1);   // not current: its marks stay
}

void TestCompareCommands::roadsIntoCompareCheckTheToggle()
{
    // Each road: Compare… (cancelled), the picker, a move to the right pane.
    for (int road = 0; road < 3; ++road) {
        // init() runs once for the whole function, so each road builds its own window. Otherwise
        // the second road would begin in Compare Mode, and its entry would prove nothing.
        w = std::make_unique<ScriptedWindow>();
        tab((*w)->left_tabs, QStringLiteral("a"));
        CodeEditor *b = tab((*w)->left_tabs, QStringLiteral("b"));
        if (road == 0) {
            (*w)->compare_with_file();
        } else if (road == 1) {
            // The script acts for the user while the picker is open. With two tabs there is one
            // entry to compare with, and the button accepts it without a selection being made
            // first.
            w->prompter->dialogScripts.enqueue([](QDialog *dialog) {
                static_cast<TabPickerDialog *>(dialog)->compare_button->click();
                return dialog->result();
            });
            (*w)->compare_with_open_tab_picker();
        } else {
            (*w)->_set_target_editor(b);
            (*w)->move_tab_right();
        }
        QCOMPARE((*w)->mode, QStringLiteral("Compare"));
        QVERIFY((*w)->compare_toggle_act->isChecked());
        QVERIFY(!(*w)->right_tabs->isHidden());
        QVERIFY(w->status() != QStringLiteral("Compare Mode enabled."));   // the handler did not run
        // Leaving goes only through the toggle, which now turns it off.
        (*w)->compare_toggle_act->trigger();
        QCOMPARE((*w)->mode, QStringLiteral("Mono"));
    }
}

void TestCompareCommands::rightPaneShownBesideTheLeft()
{
    tab((*w)->left_tabs, QStringLiteral("a"));
    CodeEditor *b = tab((*w)->left_tabs, QStringLiteral("b"));
    QVERIFY(w->shown());
    // Layout happens in the event loop, so the sizes are polled. While the right pane is hidden,
    // the left one has the splitter's whole width.
    QTRY_COMPARE((*w)->splitter->sizes().value(0), (*w)->splitter->width());   // laid out, left alone
    (*w)->_set_target_editor(b);
    (*w)->move_tab_right();
    QTest::qWait(50);
    const QList<int> sizes = (*w)->splitter->sizes();
    // Roughly even is enough: neither pane may have half the other's width or less. Sizes 400 and
    // 700 would pass, as 400 > 350, while 300 and 700 would not, as 300 < 350.
    QVERIFY2(sizes[0] > sizes[1] / 2 && sizes[1] > sizes[0] / 2,
             qPrintable(QStringLiteral("%1 %2").arg(sizes[0]).arg(sizes[1])));
    // Sizes the user chose survive leaving and entering again.
    (*w)->splitter->setSizes({sizes[0] + sizes[1] - 400, 400});
    // Read back because a splitter may adjust requested sizes to its own width and its children's
    // limits. The comparison below needs the sizes really in force.
    const QList<int> chosen = (*w)->splitter->sizes();
    (*w)->compare_toggle_act->trigger();
    (*w)->compare_toggle_act->trigger();
    QCoreApplication::processEvents();
    QCOMPARE((*w)->splitter->sizes(), chosen);
}

void TestCompareCommands::runCompareStatusAndPlainText()
{
    CodeEditor *a = tab((*w)->left_tabs, QStringLiteral("def f():\n    return 1\n"));
    (*w)->compare_toggle_act->trigger();
    // Equal under the comparison rule although the texts differ: the first line has trailing
    // spaces here, and the final line break on the left gives that side an empty third line which
    // this one lacks.
    CodeEditor *b = tab((*w)->right_tabs, QStringLiteral("def f():   \n    return 1"));
    a->set_mode(QStringLiteral("python"), false);
    b->set_mode(QStringLiteral("python"), false);
    b->moveCursor(QTextCursor::End);
    b->insertPlainText(QStringLiteral(" "));   // trailing only: still equal, and b is modified
    // One editor is modified and the other is not, so a run that wrongly set or cleared the flag
    // would show in one of them, even though it switches both to plain text.
    QVERIFY(b->document()->isModified());
    QVERIFY(!a->document()->isModified());
    (*w)->compare_run_act->trigger();
    QCOMPARE(w->status(), QStringLiteral("No differences found."));
    QCOMPARE(a->mode().toLower(), QStringLiteral("plain text"));
    QCOMPARE(b->mode().toLower(), QStringLiteral("plain text"));
    QVERIFY(b->document()->isModified());
    QVERIFY(!a->document()->isModified());

    // The target editor plays no part: the current tabs are compared.
    CodeEditor *other = tab((*w)->left_tabs, QStringLiteral("other"));
    (*w)->left_tabs->setCurrentWidget(a);
    (*w)->_set_target_editor(other);
    (*w)->run_compare();
    // The text "other" would differ from b, so this status proves that the current left tab was
    // compared and not the target.
    QCOMPARE(w->status(), QStringLiteral("No differences found."));
    a->moveCursor(QTextCursor::Start);
    a->insertPlainText(QStringLiteral("#"));
    (*w)->run_compare();
    QCOMPARE(w->status(), QStringLiteral("Different lines highlighted in yellow"));
    // The # changes the first line alone, and the second lines are still equal, so each side gets
    // one mark.
    QCOMPARE(a->_diff_highlights.size(), 1);
    QCOMPARE(b->_diff_highlights.size(), 1);
}

void TestCompareCommands::compareFileAsksBeforeReplacingUnsavedText_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("save") << QMessageBox::Save;
    QTest::newRow("discard") << QMessageBox::Discard;
    QTest::newRow("cancel") << QMessageBox::Cancel;
}

void TestCompareCommands::compareFileAsksBeforeReplacingUnsavedText()
{
    QFETCH(QMessageBox::StandardButton, answer);
    const QString own = file("own.txt", "saved text");
    const QString other = file("other.txt", "compared\ntext");
    tab((*w)->left_tabs, QStringLiteral("compared\nbase"));
    (*w)->_enter_compare_mode();
    CodeEditor *right = tab((*w)->right_tabs, QStringLiteral("saved text"));
    // With a path of its own the tab can be saved without asking for a name, so the list of
    // requests below has no second file dialog.
    right->path = own;
    // Goes in at the start of the text, giving "unsaved saved text", and marks the document as
    // modified, which is what brings up the question.
    right->insertPlainText(QStringLiteral("unsaved "));
    (*w)->_retitle(right);
    (*w)->_set_target_editor(qobject_cast<CodeEditor *>((*w)->left_tabs->widget(0)));
    // The target is the left tab, so the file is meant for the opposite pane. Both answers must be
    // queued before the command, which asks for them while it runs.
    w->prompter->openAnswers.enqueue({other});
    w->prompter->answers.enqueue(answer);

    (*w)->compare_with_file();
    // The order matters: the file is chosen first, and the question about the old text follows
    // only then.
    QCOMPARE(w->prompter->kinds(), (QStringList{"open1", "question"}));
    QCOMPARE(w->prompter->requests.at(1).title, QStringLiteral("Save Changes?"));
    QCOMPARE(w->prompter->requests.at(0).title, QString::fromUtf16(u"Compare with File\u2026"));
    QCOMPARE(w->prompter->requests.at(0).filter, QStringLiteral("All Files (*.*)"));
    QCOMPARE((*w)->right_tabs->widget(0), right);
    // Cancel keeps the text, its modified flag, the path and the file on disk, and no comparison
    // runs. Compare Mode, on before the command, stays on.
    if (answer == QMessageBox::Cancel) {
        QCOMPARE(right->toPlainText(), QStringLiteral("unsaved saved text"));
        QVERIFY(right->document()->isModified());
        QCOMPARE(right->path, own);
        QCOMPARE((*w)->mode, QStringLiteral("Compare"));
        QVERIFY(right->_diff_highlights.isEmpty());
        QCOMPARE(file_bytes(own), QByteArray("saved text"));
        return;
    }
    // On Save the edited text has to reach its own file before the editor is refilled, since it is
    // gone afterwards. On Discard that file keeps its old bytes.
    QCOMPARE(file_bytes(own), answer == QMessageBox::Save ? QByteArray("unsaved saved text") : QByteArray("saved text"));
    QCOMPARE(right->toPlainText(), QStringLiteral("compared\ntext"));
    QCOMPARE(right->path, other);
    QVERIFY(!right->document()->isModified());
    // Undo must not bring the replaced text back, because the tab now carries the path of the
    // other file.
    QVERIFY(!right->document()->isUndoAvailable());
    QCOMPARE((*w)->right_tabs->tabText(0), QStringLiteral("other.txt"));
    QCOMPARE(w->status(), QStringLiteral("Different lines highlighted in yellow"));
}

void TestCompareCommands::compareFileReplacesUnmodifiedTabAtOnce()
{
    // The bytes hold a UTF-8 é, one CR LF and one lone CR, which makes three lines.
    const QString other = file("latin.txt", "caf\xc3\xa9\r\nline\rend");
    tab((*w)->left_tabs, QStringLiteral("base"));
    (*w)->_enter_compare_mode();
    CodeEditor *right = tab((*w)->right_tabs, QStringLiteral("old"));
    // A trap for the decoder: read as latin-1, the two bytes of the é would become two characters.
    // The expected text below has one, so the tab's encoding plays no part in reading, yet it is
    // kept.
    right->encoding = QStringLiteral("latin-1");
    (*w)->_set_target_editor(qobject_cast<CodeEditor *>((*w)->left_tabs->widget(0)));
    (*w)->last_open_folder = dir->path();
    w->prompter->openAnswers.enqueue({other});
    (*w)->compare_with_file();
    QCOMPARE(w->prompter->kinds(), QStringList{"open1"});
    // For an open dialog the recorded text is the folder in which it starts.
    QCOMPARE(w->prompter->requests.first().text, dir->path());
    // Read in the default encoding with CR LF and lone CR turned into LF.
    QCOMPARE(right->toPlainText(), QString::fromUtf8("caf\xc3\xa9\nline\nend"));
    QCOMPARE(right->encoding, QStringLiteral("latin-1"));
    QCOMPARE((*w)->last_open_folder, dir->path());
    // init() emptied the settings, so this value was stored during the test.
    QCOMPARE((*w)->settings.value("last_open_folder").toString(), dir->path());
}

void TestCompareCommands::compareFileIntoEmptyPaneAndKeepsMark()
{
    // The literal is split because a hex escape takes in as many hex digits as follow: without the
    // break, the a, b and c would be read as part of \xbf.
    const QString marked = file("marked.txt", "\xef\xbb\xbf" "abc\n\x01x\xff");
    CodeEditor *base = tab((*w)->left_tabs, QStringLiteral("abc\n\x01x"));
    (*w)->default_encoding = QStringLiteral("utf-8");
    w->prompter->openAnswers.enqueue({marked});
    (*w)->compare_file_act->trigger();
    QCOMPARE((*w)->right_tabs->count(), 1);
    auto *right = qobject_cast<CodeEditor *>((*w)->right_tabs->widget(0));
    // No detection and no cleaning: the mark stays as U+FEFF, a bad byte is U+FFFD.
    QCOMPARE(right->toPlainText(), QChar(0xFEFF) + QString::fromUtf16(u"abc\n\u0001x\ufffd"));
    QCOMPARE(right->encoding, QStringLiteral("utf-8"));
    QCOMPARE(right->path, marked);
    QCOMPARE((*w)->right_tabs->tabText(0), QStringLiteral("marked.txt"));
    // The tab made for the file also becomes the window's current editor.
    QCOMPARE((*w)->_current(), right);
    // Both lines differ, the first by the leading mark and the second by the replacement character
    // at its end.
    QCOMPARE(base->_diff_highlights.size(), 2);
    QCOMPARE(right->_diff_highlights.size(), 2);
}

void TestCompareCommands::compareFileFromTheRightPane()
{
    const QString other = file("left.txt", "new left");
    CodeEditor *left = tab((*w)->left_tabs, QStringLiteral("old left"));
    (*w)->_enter_compare_mode();
    CodeEditor *right = tab((*w)->right_tabs, QStringLiteral("new left"));
    (*w)->_set_target_editor(right);
    w->prompter->openAnswers.enqueue({other});
    (*w)->compare_with_file();
    QCOMPARE(left->toPlainText(), QStringLiteral("new left"));
    QCOMPARE(right->toPlainText(), QStringLiteral("new left"));
    // "old left" would have differed, so the file went into the left pane, opposite the target,
    // and was compared there.
    QCOMPARE(w->status(), QStringLiteral("No differences found."));
}

void TestCompareCommands::pickerWithTwoTabsTakesTheOnlyEntry()
{
    CodeEditor *a = tab((*w)->left_tabs, QStringLiteral("one\ntwo"));
    // Makes the text "xone" over "two" and the tab modified. Both lines now differ from those of
    // b, hence the two marks expected at the end.
    a->insertPlainText(QStringLiteral("x"));
    CodeEditor *b = tab((*w)->left_tabs, QStringLiteral("one\nTWO"));
    (*w)->_set_target_editor(b);
    QStringList seen;
    QString title;
    QSize size;
    // The script only collects values, and the checks follow outside: a failing QCOMPARE returns
    // from the function it stands in, which here would be the lambda and not the test.
    w->prompter->dialogScripts.enqueue([&](QDialog *dialog) {
        auto *picker = static_cast<TabPickerDialog *>(dialog);
        title = dialog->windowTitle();
        size = dialog->size();
        for (int i = 0; i < picker->list->count(); ++i)
            seen << picker->list->item(i)->text();
        // Shown so that the button has its place on screen before a mouse click is sent to it.
        dialog->show();
        QTest::mouseClick(picker->compare_button, Qt::LeftButton);
        return dialog->result();
    });
    (*w)->compare_with_tab_act->trigger();
    QCOMPARE(title, QString::fromUtf16(u"Compare with\u2026 (open tab)"));
    QCOMPARE(size, QSize(480, 380));
    // The target b is not offered for comparison with itself, and the modified flag shows in the
    // entry as it does in the tab.
    QCOMPARE(seen, QStringList{"[Left] *Untitled"});
    // The chosen left tab moved to the end of the right pane and was compared.
    QCOMPARE((*w)->right_tabs->currentWidget(), a);
    QCOMPARE((*w)->left_tabs->currentWidget(), b);
    QCOMPARE((*w)->right_tabs->tabText(0), QStringLiteral("*Untitled"));
    QCOMPARE((*w)->_current(), a);
    QCOMPARE(a->_diff_highlights.size(), 2);
    QCOMPARE(w->status(), QStringLiteral("Different lines highlighted in yellow"));
}

void TestCompareCommands::pickerChoosesATabOfTheOtherPane()
{
    CodeEditor *base = tab((*w)->left_tabs, QStringLiteral("same"));
    (*w)->_enter_compare_mode();
    CodeEditor *x = tab((*w)->right_tabs, QStringLiteral("same"));
    // This tab is the wrong choice: had it been compared with base, the status would report
    // differences.
    tab((*w)->right_tabs, QStringLiteral("other"));
    (*w)->compare_toggle_act->trigger();   // Mono: a hidden right pane's tabs still count
    (*w)->_set_target_editor(base);
    QStringList seen;
    w->prompter->dialogScripts.enqueue([&](QDialog *dialog) {
        auto *picker = static_cast<TabPickerDialog *>(dialog);
        for (int i = 0; i < picker->list->count(); ++i)
            seen << picker->list->item(i)->text();
        // Both entries read the same, so the row decides. Row 0 is the first right tab, x.
        picker->list->setCurrentRow(0);
        picker->compare_button->click();
        return dialog->result();
    });
    (*w)->compare_with_open_tab_picker();
    QCOMPARE(seen, (QStringList{"[Right] Untitled", "[Right] Untitled"}));
    QCOMPARE((*w)->right_tabs->currentWidget(), x);
    // A tab that is already in the opposite pane is made current there and not moved, so the count
    // stays at two.
    QCOMPARE((*w)->right_tabs->count(), 2);
    QCOMPARE((*w)->mode, QStringLiteral("Compare"));
    QCOMPARE(w->status(), QStringLiteral("No differences found."));
}

void TestCompareCommands::pickerCancelledChangesNothing()
{
    tab((*w)->left_tabs, QStringLiteral("a"));
    tab((*w)->left_tabs, QStringLiteral("b"));
    bool stayedOpen = false;
    w->prompter->dialogScripts.enqueue([&](QDialog *dialog) {
        auto *picker = static_cast<TabPickerDialog *>(dialog);
        dialog->show();
        // Row -1 takes away the list's current entry, which the picker has from the start.
        picker->list->setCurrentRow(-1);
        picker->compare_button->click();   // no current entry: nothing happens
        // Noted inside the script, as the dialog is closed by the next click.
        stayedOpen = dialog->isVisible();
        picker->cancel_button->click();
        return dialog->result();
    });
    (*w)->compare_with_open_tab_picker();
    QVERIFY(stayedOpen);
    QCOMPARE((*w)->mode, QStringLiteral("Mono"));
    QCOMPARE((*w)->left_tabs->count(), 2);
    QVERIFY(w->status().isEmpty());
}

void TestCompareCommands::clearAllHighlights()
{
    CodeEditor *a = tab((*w)->left_tabs, QStringLiteral("a"));
    (*w)->_enter_compare_mode();
    CodeEditor *b = tab((*w)->right_tabs, QStringLiteral("b"));
    (*w)->run_compare();
    // One range over the single character of "a". The search marks and the search results are set
    // separately because the command treats them differently: it empties the first and keeps the
    // second.
    a->_search_highlights.set({{0, 1}}, QTextCharFormat());
    a->_search_results = {{0, 1}};
    a->_current_search_index = 0;
    (*w)->clear_all_highlights_act->trigger();
    QVERIFY(a->_search_highlights.isEmpty());
    QVERIFY(a->_diff_highlights.isEmpty());
    QVERIFY(b->_diff_highlights.isEmpty());
    QCOMPARE(a->_search_results.size(), 1);   // Find Next still steps through them
    QCOMPARE(w->status(), QStringLiteral("All highlights cleared (search & compare)."));
}

// Supplies main() with an application object and runs the private slots as tests. The class is
// declared in a .cpp file, so its moc output is included below.
QTEST_MAIN(TestCompareCommands)
#include "tst_comparecommands.moc"
