/*
 * Types Shift+Tab, Enter and Backspace into an editor and compares the whole text with what should
 * result. init() shows a fresh window and waits until it is active, editor_with() puts the text in
 * a new focused tab, and select() places the cursor before the keys go in. The larger cases come
 * from tables in the _data functions, whose positions count characters from the start of the text.
 * Several tests then press Ctrl+Z once, which must bring back the text the tab was made with.
 */
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

namespace {

// from becomes the anchor and to the cursor: from > to gives a selection made upward, and equal
// values a bare cursor.
void select(CodeEditor *editor, int from, int to)
{
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    // textCursor() returned a copy, so the editor sees the change once it is set back.
    editor->setTextCursor(cursor);
}

} // namespace

// Shift+Tab and Enter as a code editor needs them, typed into a tab of a shown window.
class TestIndentKeys : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Without this the old window would live until init() has built the next one, and two windows
    // would exist at once.
    void cleanup() { w.reset(); }

    void shiftTabUnindents_data();
    void shiftTabUnindents();
    void shiftTabKeepsTheKeyboard();
    void enterKeepsTheIndent_data();
    void enterKeepsTheIndent();
    void enterIsOneUndoStep();
    void backspaceStillTakesOneCharacter();

private:
    CodeEditor *editor_with(const QString &text, const QString &mode = QStringLiteral("Plain Text"));
    std::unique_ptr<ScriptedWindow> w;
};

void TestIndentKeys::init()
{
    use_empty_test_settings();
    w = std::make_unique<ScriptedWindow>();
    (*w)->show();
    // Active, not merely exposed: the tests depend on keyboard focus.
    QVERIFY(QTest::qWaitForWindowActive(w->window.get()));
}

CodeEditor *TestIndentKeys::editor_with(const QString &text, const QString &mode)
{
    CodeEditor *editor = (*w)->_new_tab((*w)->left_tabs, text);
    editor->set_mode(mode);
    editor->setFocus();
    return editor;
}

void TestIndentKeys::shiftTabUnindents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");    // the selection, as positions in text
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("key");
    // Shift+Tab can reach a widget as Key_Backtab or as Key_Tab with Shift held, so the table has
    // a row for the second form.
    const int backtab = Qt::Key_Backtab;
    const int tab = Qt::Key_Tab;
    QTest::newRow("one line, cursor inside") << "        x = 1\n" << 10 << 10 << "    x = 1\n" << backtab;
    QTest::newRow("Shift with Tab") << "        x = 1\n" << 10 << 10 << "    x = 1\n" << tab;
    // Position 3 is the end of the first line, which loses its two spaces; the second line is
    // outside and keeps its own.
    QTest::newRow("fewer than four") << "  x\n  y" << 3 << 3 << "x\n  y" << backtab;
    QTest::newRow("nothing to take") << "x\n    y" << 0 << 0 << "x\n    y" << backtab;
    QTest::newRow("a tab is no space") << "\tx" << 1 << 1 << "\tx" << backtab;
    // Position 17 lies in the indent of the fourth line, which starts at 16. The four lines
    // touched lose 4, 4, 0 and 2 spaces; the fifth, from 20 on, stays.
    QTest::newRow("every selected line") << "    a\n      b\nc\n  d\n    e"
                                         << 2 << 17 << "a\n  b\nc\nd\n    e" << backtab;
    // Position 12 is the start of the third line. No character of that line is selected, so it
    // keeps its indent.
    QTest::newRow("selection ending at a line's start")
        << "    a\n    b\n    c" << 0 << 12 << "a\nb\n    c" << backtab;
    QTest::newRow("selection from the end upward") << "    a\n    b" << 11 << 1 << "a\nb" << backtab;
}

void TestIndentKeys::shiftTabUnindents()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, after);
    QFETCH(int, key);
    CodeEditor *editor = editor_with(text);
    select(editor, from, to);
    QTest::keyClick(editor, Qt::Key(key), Qt::ShiftModifier);
    QCOMPARE(editor->document_text(), after);
    // One step of Undo brings every line back.
    if (after != text) {
        // Rows where nothing is taken away skip this, as there is no unindent to undo.
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->document_text(), text);
    }
}

void TestIndentKeys::shiftTabKeepsTheKeyboard()
{
    CodeEditor *editor = editor_with(QStringLiteral("    x"));
    editor->moveCursor(QTextCursor::End);
    // Focus may arrive with a later event, so this polls instead of comparing once.
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
    // By default Qt uses Shift+Tab to move focus to the previous widget; the editor has to take
    // the key itself.
    QCOMPARE(QApplication::focusWidget(), editor);
    // The next key goes into the text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("y"));
    QCOMPARE(editor->document_text(), QStringLiteral("xy"));
}

void TestIndentKeys::enterKeepsTheIndent_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at");
    // The "z" marks where the cursor ended up, which spaces at the end of a line would not show.
    QTest::addColumn<QString>("after");   // the text after Enter and the key "z"
    QTest::newRow("plain, indented line") << "Plain Text" << "    x" << 5 << "    x\n    z";
    QTest::newRow("plain, after a colon") << "Plain Text" << "  if a:" << 7 << "  if a:\n  z";
    // The line's 2 spaces plus 4 for the block make 6; the plain text row above keeps 2.
    QTest::newRow("python, after a colon") << "python" << "  if a:" << 7 << "  if a:\n      z";
    // Two spaces follow the colon and the cursor is after them, at 10. They stay in the text and
    // do not hide the colon.
    QTest::newRow("python, colon and spaces") << "python" << "def f():  " << 10 << "def f():  \n    z";
    QTest::newRow("python, no colon") << "python" << "    return 1" << 12 << "    return 1\n    z";
    QTest::newRow("tabs are kept") << "Plain Text" << "\t\tx" << 3 << "\t\tx\n\t\tz";
    // With the cursor at 2, the new line gets the 2 spaces before it, not all 6. The other 4 move
    // down with the x, after the typed z.
    QTest::newRow("inside the indent") << "Plain Text" << "      x" << 2 << "  \n  z    x";
    QTest::newRow("middle of a line") << "python" << "    ab" << 5 << "    a\n    zb";
    QTest::newRow("no indent") << "Plain Text" << "x" << 1 << "x\nz";
}

void TestIndentKeys::enterKeepsTheIndent()
{
    QFETCH(QString, mode);
    QFETCH(QString, text);
    QFETCH(int, at);
    QFETCH(QString, after);
    CodeEditor *editor = editor_with(text, mode);
    select(editor, at, at);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Z);
    QCOMPARE(editor->document_text(), after);
}

void TestIndentKeys::enterIsOneUndoStep()
{
    CodeEditor *editor = editor_with(QStringLiteral("    abc"), QStringLiteral("python"));
    select(editor, 5, 6);   // "b" selected: Enter replaces it
    // Key_Enter is the keypad's key, a different code from Key_Return, and must indent as well.
    QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(editor->document_text(), QStringLiteral("    a\n    c"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    // Removing "b", breaking the line and adding the indent are undone together.
    QCOMPARE(editor->document_text(), QStringLiteral("    abc"));
}

void TestIndentKeys::backspaceStillTakesOneCharacter()
{
    CodeEditor *editor = editor_with(QStringLiteral("        x"));
    // Position 8 is the end of the indent, where taking back a whole level would remove four
    // spaces instead of one.
    select(editor, 8, 8);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->document_text(), QStringLiteral("       x"));
}

QTEST_MAIN(TestIndentKeys)
#include "tst_indentkeys.moc"
