/*
 * Drives the editor window with key events and direct calls, then compares the cursor and the
 * status bar's position text with worked-out values. A test builds its own ScriptedWindow, fills a
 * tab with known text, queues the answer for the line prompt and only then presses Ctrl+G. What
 * the window asked or warned of is read back from the prompter's requests. Where the shortcut is
 * sent to the window, the window has to be shown and active first.
 */
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

namespace {

// "line 1" ... "line n", one per line.
QString numbered_lines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    // No line break follows the last line, so the document has exactly count blocks: 3000 lines
    // give block numbers 0 to 2999.
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Where the cursor is: Go to Line through its shortcut on a shown window, with the answer
// scripted, and the status bar's line and column as keys move the cursor.
class TestCursorPlace : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so a row starts
    // from empty settings.
    void init() { use_empty_test_settings(); }

    void jumpsCentresAndFocuses_data();
    void jumpsCentresAndFocuses();
    void badEntrySaysWhy_data();
    void badEntrySaysWhy();
    void cancelledChangesNothing();
    void inTheEditMenu();
    void statusFollowsTheKeys();
    void statusFollowsTheTarget();
    void statusStandsLeftOfTheEncoding();
};

void TestCursorPlace::jumpsCentresAndFocuses_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("line");     // counted from 1
    QTest::addColumn<int>("column");
    // "line 1500" is 9 characters long: column 10 is its end.
    QTest::newRow("line") << "1500" << 1500 << 1;
    QTest::newRow("line:column") << "1500:6" << 1500 << 6;
    QTest::newRow("spaces around") << "  1500 : 6 " << 1500 << 6;
    QTest::newRow("column past the line's end") << "1500:99" << 1500 << 10;
    QTest::newRow("line past the end") << "99999" << 3000 << 1;
    QTest::newRow("huge numbers") << "99999999999999:99999999999" << 3000 << 10;
    QTest::newRow("first line") << "1" << 1 << 1;
}

void TestCursorPlace::jumpsCentresAndFocuses()
{
    QFETCH(QString, answer);
    QFETCH(int, line);
    QFETCH(int, column);
    ScriptedWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    CodeEditor *editor = w->_new_tab(w->left_tabs, numbered_lines(3000));
    // The keyboard is elsewhere when the jump is asked for: the jump gives it back.
    w->left_tabs->tabBar()->setFocus();
    // The prompt opens and closes inside keyClick, so the answer has to be queued before the key
    // is sent.
    w.prompter->textAnswers.enqueue(answer);
    QTest::keyClick(w.window.get(), Qt::Key_G, Qt::ControlModifier);

    QCOMPARE(w.prompter->kinds(), QStringList{"text"});
    QCOMPARE(w.prompter->requests[0].title, QStringLiteral("Go to Line"));
    const QTextCursor cursor = editor->textCursor();
    // Qt counts blocks and positions in a block from 0, the table from 1: for "1500:6" the cursor
    // is in block 1499 at position 5.
    QCOMPARE(cursor.blockNumber() + 1, line);
    QCOMPARE(cursor.positionInBlock() + 1, column);
    QVERIFY(!cursor.hasSelection());
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    if (line > 50 && line < 2950) {
        // Centred: the cursor's row lies in the middle of the view, give or take a line.
        const int middle = editor->viewport()->height() / 2;
        // cursorRect is in viewport coordinates, like the middle: with a viewport 400 pixels high
        // and a font 16 high, a centre from 184 to 216 passes.
        QVERIFY2(qAbs(editor->cursorRect().center().y() - middle) <= editor->fontMetrics().height(),
                 qPrintable(QString::number(editor->cursorRect().center().y())));
    }
}

void TestCursorPlace::badEntrySaysWhy_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("why");
    QTest::newRow("words") << "twelve" << "\"twelve\" is not a line number";
    QTest::newRow("empty") << "" << "is not a line number";
    QTest::newRow("two colons") << "3:4:5" << "is not a line number";
    QTest::newRow("a fraction") << "3.5" << "is not a line number";
    QTest::newRow("line 0") << "0" << "counted from 1";
    QTest::newRow("negative") << "-4" << "counted from 1";
    QTest::newRow("column 0") << "4:0" << "counted from 1";
}

void TestCursorPlace::badEntrySaysWhy()
{
    QFETCH(QString, answer);
    QFETCH(QString, why);
    ScriptedWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    CodeEditor *editor = w->_new_tab(w->left_tabs, numbered_lines(20));
    // Block 7 is the eighth line, at position 49 (seven lines of 6 characters and a break each).
    // Starting away from position 0 lets the last check notice a cursor that was sent to the
    // start.
    QTextCursor start(editor->document()->findBlockByNumber(7));
    editor->setTextCursor(start);
    w.prompter->textAnswers.enqueue(answer);
    QTest::keyClick(w.window.get(), Qt::Key_G, Qt::ControlModifier);

    QCOMPARE(w.prompter->kinds(), (QStringList{"text", "warning"}));
    QCOMPARE(w.prompter->requests[1].title, QStringLiteral("Go to Line"));
    QVERIFY2(w.prompter->requests[1].text.contains(why), qPrintable(w.prompter->requests[1].text));
    QCOMPARE(editor->textCursor().position(), start.position());
}

void TestCursorPlace::cancelledChangesNothing()
{
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs, numbered_lines(20));
    editor->moveCursor(QTextCursor::End);
    const int before = editor->textCursor().position();
    w->edit_go_to_line();   // nothing planned: the box is closed
    QCOMPARE(w.prompter->kinds(), QStringList{"text"});
    QCOMPARE(editor->textCursor().position(), before);

    // Without a tab nothing is asked.
    ScriptedWindow empty;
    empty->edit_go_to_line();
    QVERIFY(empty.prompter->requests.isEmpty());
}

void TestCursorPlace::inTheEditMenu()
{
    ScriptedWindow w;
    QCOMPARE(w->goto_line_act->text(), QStringLiteral("Go to Line..."));
    QCOMPARE(w->goto_line_act->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
    QVERIFY(w->edit_menu->actions().contains(w->goto_line_act));
}

void TestCursorPlace::statusFollowsTheKeys()
{
    ScriptedWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("first\nsecond line\nthird"));
    editor->moveCursor(QTextCursor::Start);
    QLabel *label = w->position_label;
    QCOMPARE(label->text(), QStringLiteral("Ln 1, Col 1"));
    QTest::keyClick(editor, Qt::Key_Down);
    QCOMPARE(label->text(), QStringLiteral("Ln 2, Col 1"));
    QTest::keyClick(editor, Qt::Key_End);
    QCOMPARE(label->text(), QStringLiteral("Ln 2, Col 12"));
    QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(label->text(), QStringLiteral("Ln 2, Col 10 (2 selected)"));
    // A selection over a line break counts the break as one.
    QTest::keyClick(editor, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(label->text(), QStringLiteral("Ln 3, Col 6 (6 selected)"));
    // Right without Shift drops the selection and leaves the cursor at its end, where it already
    // was, so only the count disappears.
    QTest::keyClick(editor, Qt::Key_Right);
    QCOMPARE(label->text(), QStringLiteral("Ln 3, Col 6"));
    QTest::keyClicks(editor, QStringLiteral("xy"));
    QCOMPARE(label->text(), QStringLiteral("Ln 3, Col 8"));
    // Select All, and the jump of Go to Line, are moves too.
    QTest::keyClick(w.window.get(), Qt::Key_A, Qt::ControlModifier);
    // 5 + 1 + 11 + 1 + 7 = 25: the three lines, the last now "thirdxy", and their two breaks.
    QCOMPARE(label->text(), QStringLiteral("Ln 3, Col 8 (25 selected)"));
    w.prompter->textAnswers.enqueue(QStringLiteral("2:3"));
    QTest::keyClick(w.window.get(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(label->text(), QStringLiteral("Ln 2, Col 3"));
}

void TestCursorPlace::statusFollowsTheTarget()
{
    ScriptedWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    CodeEditor *first = w->_new_tab(w->left_tabs, QStringLiteral("a\nb\nc\nd"));
    first->moveCursor(QTextCursor::End);
    QCOMPARE(w->position_label->text(), QStringLiteral("Ln 4, Col 2"));
    CodeEditor *second = w->_new_tab(w->left_tabs, QStringLiteral("xyz"));
    QCOMPARE(w->position_label->text(), QStringLiteral("Ln 1, Col 1"));
    // A cursor moved in a tab out of sight says nothing.
    first->moveCursor(QTextCursor::Start);
    QCOMPARE(w->position_label->text(), QStringLiteral("Ln 1, Col 1"));
    second->moveCursor(QTextCursor::End);
    QCOMPARE(w->position_label->text(), QStringLiteral("Ln 1, Col 4"));
    w->left_tabs->setCurrentWidget(first);
    // Switching tabs has to refresh the label without a cursor move: it goes from the second tab's
    // column 4 to the first tab's start.
    QCOMPARE(w->position_label->text(), QStringLiteral("Ln 1, Col 1"));
    // With the last tab closed there is no cursor to tell of.
    first->document()->setModified(false);
    second->document()->setModified(false);
    w->_close_tab_with_prompt(w->left_tabs, w->left_tabs->indexOf(second));
    QCOMPARE(w->position_label->text(), QStringLiteral("Ln 1, Col 1"));
    w->_close_tab_with_prompt(w->left_tabs, w->left_tabs->indexOf(first));
    QCOMPARE(w->position_label->text(), QString());
}

void TestCursorPlace::statusStandsLeftOfTheEncoding()
{
    ScriptedWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    w->_new_tab(w->left_tabs, QStringLiteral("text"));
    QVERIFY(w->position_label->isVisible());
    // geometry() is relative to the parent widget, so the two edges can be compared only because
    // the next check holds: both labels have one parent.
    QVERIFY(w->position_label->geometry().right() < w->encoding_label->geometry().left());
    QCOMPARE(w->position_label->parentWidget(), w->encoding_label->parentWidget());
}

QTEST_MAIN(TestCursorPlace)
#include "tst_cursorplace.moc"
