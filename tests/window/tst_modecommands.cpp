/*
 * Checks what a change of language mode does to an editor and what it must leave alone: the text,
 * the modified star, the undo history and the menu's check mark. Two kinds of formatting are kept
 * apart: a highlighter's colours lie on the block layouts and are found by has_layout_formats(),
 * while issue marks are character formats of the document and are found by has_issue_mark(). The
 * tests set a mode through the menu's actions or set_code_mode(), which work on the target editor,
 * or directly with the editor's set_mode().
 */
#include "editor/codeeditor.h"
#include "editor/pythonhighlighter.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// QSyntaxHighlighter stores its colours as extra formats of each block's layout. They are not part
// of the document, so neither undo nor the modified flag knows of them. One coloured block is
// enough for true.
bool has_layout_formats(const CodeEditor *editor)
{
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.layout()->formats().isEmpty())
            return true;
    }
    return false;
}

// The issue mark a lint check leaves on a line: a character format of the document.
void mark_issue_line(CodeEditor *editor, int line)
{
    QTextCursor cursor(editor->document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat mark;
    mark.setBackground(QColor(255, 120, 120, 70));
    cursor.mergeCharFormat(mark);
}

// Looks at the formats stored with the characters and takes any background brush for a mark.
// Colours of a highlighter cannot be mistaken for one, since fragments do not contain layout
// formats.
bool has_issue_mark(const CodeEditor *editor)
{
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().hasProperty(QTextFormat::BackgroundBrush))
                return true;
        }
    }
    return false;
}

QString checked_mode(const EditorMain *window)
{
    // With nothing checked the result is an empty string, which equals no mode's name, so a
    // comparison fails instead of reading a null action.
    QAction *checked = window->mode_group->checkedAction();
    return checked ? checked->text() : QString();
}

} // namespace

class TestModeCommands : public QObject {
    Q_OBJECT
private slots:
    void init() { use_empty_test_settings(); }
    void menuHoldsTheModesInOrder();
    void pythonColoursTheTargetAtOnce();
    void plainTextRemovesColoursAndMarksKeepsTheStar_data();
    void plainTextRemovesColoursAndMarksKeepsTheStar();
    void plainTextAfterPythonLeavesNoUndoStep();
    void typingInASlicedDocumentUndoesAsInPlainText_data();
    void typingInASlicedDocumentUndoesAsInPlainText();
    void checkFollowsOnlyTheMenu();
    void withoutTargetNothingHappens();
    void otherModeTextAttachesAnEmptyHighlighter();
    void openedFileTakesItsModeAndStaysUnmodified();
    void themeRebuildsEveryHighlighter();
};

void TestModeCommands::menuHoldsTheModesInOrder()
{
    ScriptedWindow w;
    QCOMPARE(EditorMain::LANG_MODES, (QStringList{"Plain Text", "Python"}));
    QStringList labels;
    for (QAction *action : w->mode_menu->actions())
        labels << action->text();
    QCOMPARE(labels, EditorMain::LANG_MODES);
    QVERIFY(w->mode_group->isExclusive());
    for (const QString &label : EditorMain::LANG_MODES) {
        QVERIFY(w->mode_actions.value(label)->isCheckable());
        QCOMPARE(w->mode_actions.value(label)->actionGroup(), w->mode_group);
        QVERIFY(w->mode_actions.value(label)->shortcut().isEmpty());
    }
    QCOMPARE(checked_mode(w.window.get()), QStringLiteral("Plain Text"));
}

// Left to itself, a newly attached QSyntaxHighlighter colours the document only once the event
// loop runs, so the command has to force the first pass for this test to succeed.
void TestModeCommands::pythonColoursTheTargetAtOnce()
{
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("def f():\n    return 1"));
    QVERIFY(!has_layout_formats(editor));
    editor->document()->setModified(false);
    w->mode_actions.value(QStringLiteral("Python"))->trigger();
    // No turn of the event loop in between.
    QVERIFY(has_layout_formats(editor));
    QVERIFY(qobject_cast<PythonHighlighter *>(editor->_highlighter));
    // The menu's "Python" arrives in lower case, whereas set_mode() keeps the spelling it is
    // given, as "Markdown" shows further down. A new tab that was given no mode reads "Plain
    // Text".
    QCOMPARE(editor->mode(), QStringLiteral("python"));
    QCOMPARE(editor->current_mode, QStringLiteral("python"));
    QCOMPARE(w.status(), QStringLiteral("Mode: Python"));
    QCOMPARE(checked_mode(w.window.get()), QStringLiteral("Python"));
    // Colours are not edits.
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("Untitled"));
    QVERIFY(!editor->document()->isUndoAvailable());
}

void TestModeCommands::plainTextRemovesColoursAndMarksKeepsTheStar_data()
{
    QTest::addColumn<bool>("modified");
    QTest::newRow("modified document keeps its star") << true;
    QTest::newRow("unmodified document stays unmodified") << false;
}

void TestModeCommands::plainTextRemovesColoursAndMarksKeepsTheStar()
{
    QFETCH(bool, modified);
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("x = 1\nprint(x)\n"));
    w->set_code_mode(QStringLiteral("Python"));
    mark_issue_line(editor, 1);
    // Set after the mark, because marking is itself an edit and would turn the flag on in both
    // rows.
    editor->document()->setModified(modified);
    const QString title = modified ? QStringLiteral("*Untitled") : QStringLiteral("Untitled");
    QCOMPARE(w->left_tabs->tabText(0), title);
    QVERIFY(has_issue_mark(editor));

    // Taking the mark away changes the document's formats, which by itself sets the modified flag.
    // The command must end with the flag as it found it: a star stays, and none appears.
    w->mode_actions.value(QStringLiteral("Plain Text"))->trigger();
    QVERIFY(!has_layout_formats(editor));
    QVERIFY(!has_issue_mark(editor));
    QVERIFY(editor->_highlighter == nullptr);
    QCOMPARE(editor->mode(), QStringLiteral("plain text"));
    QCOMPARE(editor->document()->isModified(), modified);
    QCOMPARE(w->left_tabs->tabText(0), title);
    QCOMPARE(w.status(), QStringLiteral("Mode: Plain Text"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("x = 1\nprint(x)\n"));
}

void TestModeCommands::plainTextAfterPythonLeavesNoUndoStep()
{
    // The highlighter's colours are display only: taking them away is no edit either.
    ScriptedWindow w;
    // No issue mark this time, so the document itself holds nothing to remove and its undo history
    // must stay empty. The blank middle line adds a block without characters.
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("x = 1\n\ny = 'a'"));
    editor->document()->setModified(false);
    w->set_code_mode(QStringLiteral("Python"));
    w->set_code_mode(QStringLiteral("Plain Text"));
    QVERIFY(!editor->document()->isUndoAvailable());
    QVERIFY(!editor->document()->isModified());
    QVERIFY(!has_layout_formats(editor));
}

void TestModeCommands::typingInASlicedDocumentUndoesAsInPlainText_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("plain text") << QStringLiteral("plain text");
    QTest::newRow("python, highlighted in slices") << QStringLiteral("python");
}

void TestModeCommands::typingInASlicedDocumentUndoesAsInPlainText()
{
    QFETCH(QString, mode);
    ScriptedWindow w;
    // The text below has about 5,200 characters, many times this slice size, so keys can arrive
    // while the colouring is still under way.
    w->tuning.highlight_slice_chars = 64;
    QVERIFY(w.shown());
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("value_%1 = len('x') + %1").arg(i);
    const QString text = lines.join(QLatin1Char('\n'));
    CodeEditor *editor = w->_new_tab(w->left_tabs, text);
    editor->set_mode(mode);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("def"));
    // One undo takes back "def" as a whole and leaves "abc" and the line break in front of the
    // text. If a slice of colouring came between the keys and split the typing into several steps,
    // only part of "def" would go.
    editor->undo();
    const QString afterOneUndo = editor->toPlainText();
    while (editor->document()->isUndoAvailable())
        editor->undo();
    QCOMPARE(afterOneUndo.left(4), QStringLiteral("abc\n"));
    QCOMPARE(afterOneUndo.mid(4), text);
    QCOMPARE(editor->toPlainText(), text);
}

// The check shows the mode last chosen in the menu, not that of the target editor. At the end it
// still says Python although the file just opened is plain text.
void TestModeCommands::checkFollowsOnlyTheMenu()
{
    QTemporaryDir dir;
    ScriptedWindow w;
    QVERIFY(w.shown());
    CodeEditor *first = w->_new_tab(w->left_tabs);
    CodeEditor *second = w->_new_tab(w->left_tabs);
    // The tab created last is the target, so only the second editor changes.
    w->mode_actions.value(QStringLiteral("Python"))->trigger();
    QCOMPARE(second->mode(), QStringLiteral("python"));
    QCOMPARE(first->mode(), QStringLiteral("Plain Text"));

    // Clicking the plain-text tab's editor makes it the target; the menu keeps its check.
    w->left_tabs->setCurrentIndex(0);
    QTest::mouseClick(first->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(w->_current(), first);
    QCOMPARE(checked_mode(w.window.get()), QStringLiteral("Python"));

    // Nor does a text file opening move it back.
    const QString path = writeFile(dir, QStringLiteral("notes.txt"), "plain\n");
    CodeEditor *opened = w->_open_in_tabs(w->left_tabs, path);
    QCOMPARE(opened->mode(), QStringLiteral("plain text"));
    QCOMPARE(checked_mode(w.window.get()), QStringLiteral("Python"));
}

// No tab has been made, so there is no target, and the command must not even report a mode in the
// status bar.
void TestModeCommands::withoutTargetNothingHappens()
{
    ScriptedWindow w;
    w->set_code_mode(QStringLiteral("Python"));
    QCOMPARE(w.status(), QString());
}

void TestModeCommands::otherModeTextAttachesAnEmptyHighlighter()
{
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("def f(): return 1"));
    editor.set_mode(QStringLiteral("Markdown"));
    QVERIFY(editor._highlighter != nullptr);
    QVERIFY(!qobject_cast<PythonHighlighter *>(editor._highlighter));
    // Gives a delayed first pass its chance, so that missing colours mean there are none and not
    // that they were read too early.
    QCoreApplication::processEvents();
    QVERIFY(!has_layout_formats(&editor));
    QCOMPARE(editor.mode(), QStringLiteral("Markdown"));
    // Any text that holds the word counts as Python.
    editor.set_mode(QStringLiteral("MicroPython 3"));
    QVERIFY(qobject_cast<PythonHighlighter *>(editor._highlighter));
    QVERIFY(has_layout_formats(&editor));
}

void TestModeCommands::openedFileTakesItsModeAndStaysUnmodified()
{
    QTemporaryDir dir;
    ScriptedWindow w;
    // The ending is in capitals: the mode must follow it regardless of case, while the tab keeps
    // the file's own spelling.
    const QString py = writeFile(dir, QStringLiteral("tool.PY"), "import os  # x\n");
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, py);
    QCOMPARE(editor->mode(), QStringLiteral("python"));
    QVERIFY(has_layout_formats(editor));
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("tool.PY"));
}

void TestModeCommands::themeRebuildsEveryHighlighter()
{
    ScriptedWindow w;
    w->right_tabs->show();
    CodeEditor *python = w->_new_tab(w->left_tabs, QStringLiteral("'text'"));
    python->set_mode(QStringLiteral("python"));
    CodeEditor *plain = w->_new_tab(w->right_tabs, QStringLiteral("'text'"));
    plain->document()->setModified(false);

    // apply_theme() goes by this flag, so it is set first.
    w->dark_mode = true;
    w->apply_theme();
    // Fetched only after apply_theme(), since a highlighter taken earlier may have been replaced.
    auto *dark = qobject_cast<PythonHighlighter *>(python->_highlighter);
    QVERIFY(dark);
    QVERIFY(dark->dark);
    const QList<QTextLayout::FormatRange> ranges = python->document()->firstBlock().layout()->formats();
    // The whole line is one string literal, so it must give a single coloured range.
    QCOMPARE(ranges.size(), 1);
    QCOMPARE(ranges.first().format.foreground().color(), QColor(206, 145, 120));
    QCOMPARE(python->mode(), QStringLiteral("python"));
    QCOMPARE(plain->mode(), QStringLiteral("Plain Text"));
    // A change of theme must not give a plain tab a highlighter.
    QVERIFY(plain->_highlighter == nullptr);
    QVERIFY(!plain->document()->isModified());

    w->dark_mode = false;
    w->apply_theme();
    // Switching back has to recolour text that was already coloured dark.
    QCOMPARE(python->document()->firstBlock().layout()->formats().first().format.foreground().color(),
             QColor(163, 21, 21));
}

QTEST_MAIN(TestModeCommands)
#include "tst_modecommands.moc"
