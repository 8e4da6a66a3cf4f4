/*
 * Compares two generated texts side by side in a real window and checks the outcome in the
 * editors' mark layers, cursors, scroll positions and the status line. Before each test init()
 * opens the left text, turns compare mode on and opens the right text; the test then starts the
 * comparison through compareTheTwo() or the keyboard. The expected line numbers follow from
 * leftText() and rightText(), so a change to either text has to be carried into them. A small
 * comparison is finished when its action returns, while one that counts as big for
 * AlignedCompare::background_chars finishes later, and the tests wait for it with QTRY_COMPARE.
 */
#include "compare/alignedcompare.h"
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

// Compare Aligned through a shown window: the marks on both sides, stepping through the
// differences by key, the two views following each other, and what ends the comparison.
class TestAlignedCompare : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup()
    {
        // The editors go with the window, so left and right are not valid again until the next
        // init() sets them.
        w.reset();
        // The limit is static and outlives the window. Three tests set it to 0; if that stayed,
        // later tests would look for marks before the matching had delivered them. cleanup() also
        // runs after a failed test. 4 << 20 is 4,194,304.
        AlignedCompare::background_chars = qsizetype(4) << 20;
    }

    void marksBothSides();
    void marksInViewArePainted();
    void nextAndPreviousByKeys();
    void nextDifferenceWithWordWrap();
    void scrollingOneSideMovesTheOther_data();
    void scrollingOneSideMovesTheOther();
    void editsAfterACompare();
    void clearAllAndRunCompareReplaceEachOther();
    void compareModeOffStopsFollowing();
    void anotherTabStopsFollowing();
    void whiteSpaceOption();
    void noDifferences();
    void bigDocumentsMatchedWhileTheWindowAnswers();
    void escapeStopsTheMatching();
    void anEditDuringTheMatchingDropsIt();

private:
    // Left: "line 0".."line 299". Right: five lines inserted before left line 50, left
    // lines 120-129 removed, left line 200 changed.
    void compareTheTwo();
    // Marks are held by document position, not by line, so the expected line numbers, counted from
    // 0, are turned into positions here.
    int blockStart(CodeEditor *editor, int line) { return editor->document()->findBlockByNumber(line).position(); }
    // w-> reaches the fixture itself, such as status() and prompter; (*w)-> goes on to the editor
    // window with its actions and tabs.
    std::unique_ptr<ScriptedWindow> w;
    // Both editors belong to the window's tabs; these are borrowed pointers.
    CodeEditor *left = nullptr;
    CodeEditor *right = nullptr;
};

namespace {

QString leftText()
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

QString rightText()
{
    QStringList lines;
    for (int i = 0; i < 300; ++i) {
        if (i == 50)
            for (int k = 0; k < 5; ++k)
                lines << QStringLiteral("new %1").arg(k);
        if (i >= 120 && i < 130)
            continue;
        lines << (i == 200 ? QStringLiteral("line 200 changed") : QStringLiteral("line %1").arg(i));
    }
    return lines.join(QLatin1Char('\n'));
}

// Gives the marks as a plain list, so that one QCOMPARE checks their number, order and places
// together.
QList<int> starts(const MarkLayer &layer)
{
    QList<int> out;
    for (qsizetype i = 0; i < layer.size(); ++i)
        out << layer.start(i);
    return out;
}

} // namespace

void TestAlignedCompare::init()
{
    use_empty_test_settings();
    w = std::make_unique<ScriptedWindow>();
    // Some 300 lines are far taller than 600 pixels, so both views have room to scroll.
    w->window->resize(1000, 600);
    left = (*w)->_new_tab((*w)->left_tabs, leftText());
    (*w)->compare_toggle_act->trigger();
    right = (*w)->_new_tab((*w)->right_tabs, rightText());
    QVERIFY(w->shown());
}

void TestAlignedCompare::compareTheTwo()
{
    (*w)->compare_aligned_act->trigger();
}

void TestAlignedCompare::marksBothSides()
{
    compareTheTwo();
    // The counts are of stretches, not of single lines: the five added lines count as one, and so
    // do the ten removed ones.
    QCOMPARE(w->status(), QStringLiteral("3 changes: 1 added, 1 removed, 1 changed lines"));
    QList<int> removed, added;
    for (int i = 120; i < 130; ++i)
        removed << blockStart(left, i);
    for (int i = 50; i < 55; ++i)
        added << blockStart(right, i);
    QCOMPARE(starts(left->_diff_side_lines), removed);
    QCOMPARE(starts(right->_diff_side_lines), added);
    QCOMPARE(left->_diff_side_lines.format().background().color(), AlignedCompare::removed_colour());
    QCOMPARE(right->_diff_side_lines.format().background().color(), AlignedCompare::added_colour());
    // A changed line is marked on both sides, unlike the added and removed lines, which are marked
    // only where they exist.
    QCOMPARE(starts(left->_diff_highlights), QList<int>{blockStart(left, 200)});
    QCOMPARE(starts(right->_diff_highlights), QList<int>{blockStart(right, 195)});
    // Within the changed pair only the added word is marked, on the right.
    QVERIFY(left->_diff_chars.isEmpty());
    QCOMPARE(right->_diff_chars.size(), 1);
    const QString raw = right->document()->toRawText();
    QCOMPARE(raw.mid(right->_diff_chars.start(0), right->_diff_chars.end(0) - right->_diff_chars.start(0)),
             QStringLiteral(" changed"));
    // Where the other side's lines would go.
    QCOMPARE(starts(left->_diff_gaps), QList<int>{blockStart(left, 50)});
    QCOMPARE(starts(right->_diff_gaps), QList<int>{blockStart(right, 125)});
    // The comparison leaves the editor's language mode as it was.
    QCOMPARE(left->mode(), QStringLiteral("Plain Text"));
}

void TestAlignedCompare::marksInViewArePainted()
{
    compareTheTwo();
    left->setFocus();
    QTest::keyClick(left, Qt::Key_F7);   // to the added lines: the gap on the left
    QTest::keyClick(left, Qt::Key_F7);   // to the removed lines
    // Whole-line marks carry FullWidthSelection and marks on single characters do not, so the flag
    // tells the two apart as well as the colour.
    auto hasColour = [](CodeEditor *editor, const QColor &colour, bool fullWidth) {
        for (const QTextEdit::ExtraSelection &s : editor->extraSelections())
            if (s.format.background().color() == colour
                && s.format.property(QTextFormat::FullWidthSelection).toBool() == fullWidth)
                return true;
        return false;
    };
    // The extra selections may be brought up to date only after the key has been handled, hence
    // the waiting form. The steps by F7 are needed first, to bring each mark into view.
    QTRY_VERIFY(hasColour(left, AlignedCompare::removed_colour(), true));
    QTest::keyClick(left, Qt::Key_F7);   // to the changed pair
    QTRY_VERIFY(hasColour(left, AlignedCompare::changed_colour(), true));
    QTRY_VERIFY(hasColour(right, AlignedCompare::changed_colour(), true));
    QTRY_VERIFY(hasColour(right, AlignedCompare::changed_chars_colour(), false));
    // The dark theme draws the text on the marks dark, so it can be read.
    (*w)->dark_mode_act->trigger();
    auto darkTextOnChars = [this] {
        const QList<QTextEdit::ExtraSelection> shown = right->extraSelections();
        return std::any_of(shown.begin(), shown.end(), [](const QTextEdit::ExtraSelection &s) {
            return s.format.background().color() == AlignedCompare::changed_chars_colour()
                && s.format.foreground().color() == QColor(0, 0, 0);
        });
    };
    QTRY_VERIFY(darkTextOnChars());
}

void TestAlignedCompare::nextAndPreviousByKeys()
{
    compareTheTwo();
    left->setFocus();
    const int rowsFromTop[] = {50, 120, 200};
    const int rightLines[] = {50, 125, 195};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(left, Qt::Key_F7);
        QCOMPARE(left->textCursor().blockNumber(), rowsFromTop[i]);
        QCOMPARE(right->textCursor().blockNumber(), rightLines[i]);
        // The two lines stand at the same height.
        QCOMPARE(left->cursorRect().top(), right->cursorRect().top());
    }
    QTest::keyClick(left, Qt::Key_F7);
    QCOMPARE(w->status(), QStringLiteral("No more differences below."));
    // With nothing further below, the cursor stays where it is.
    QCOMPARE(left->textCursor().blockNumber(), 200);
    QTest::keyClick(left, Qt::Key_F7, Qt::ShiftModifier);
    // The difference the cursor stands on is not counted, so the step from 200 leads to 120.
    QCOMPARE(left->textCursor().blockNumber(), 120);
    QCOMPARE(right->textCursor().blockNumber(), 125);
    // From the right side too.
    right->setFocus();
    QTest::keyClick(right, Qt::Key_F7, Qt::ShiftModifier);
    QCOMPARE(right->textCursor().blockNumber(), 50);
    QCOMPARE(left->textCursor().blockNumber(), 50);
    QCOMPARE(left->cursorRect().top(), right->cursorRect().top());
    QTest::keyClick(right, Qt::Key_F7, Qt::ShiftModifier);
    QCOMPARE(w->status(), QStringLiteral("No more differences above."));
}

void TestAlignedCompare::nextDifferenceWithWordWrap()
{
    // A line that wraps into several rows on the left only: the scroll bars count rows,
    // and the rows above the next difference differ on the two sides.
    QTextCursor at(left->document()->findBlockByNumber(10));
    at.movePosition(QTextCursor::EndOfBlock);
    at.insertText(QStringLiteral(" wrapped").repeated(60));
    (*w)->word_wrap_act->trigger();
    QCOMPARE(left->wordWrapMode(), QTextOption::WordWrap);
    // Waits until the layout has really wrapped the line; with a single row the test would prove
    // nothing about unequal heights.
    QTRY_VERIFY(left->document()->findBlockByNumber(10).layout()->lineCount() > 1);
    compareTheTwo();
    left->setFocus();
    QTest::keyClick(left, Qt::Key_F7);   // the wrapped line itself, changed
    QCOMPARE(right->textCursor().blockNumber(), 10);
    QCOMPARE(left->cursorRect().top(), right->cursorRect().top());
    QTest::keyClick(left, Qt::Key_F7);   // the added lines, past it
    QCOMPARE(right->textCursor().blockNumber(), 50);
    QCOMPARE(left->cursorRect().top(), right->cursorRect().top());
}

void TestAlignedCompare::scrollingOneSideMovesTheOther_data()
{
    QTest::addColumn<bool>("fromLeft");
    QTest::addColumn<QString>("road");
    QTest::newRow("wheel on the left") << true << "wheel";
    QTest::newRow("wheel on the right") << false << "wheel";
    QTest::newRow("keys on the left") << true << "keys";
    QTest::newRow("keys on the right") << false << "keys";
    QTest::newRow("scroll bar on the left") << true << "bar";
}

void TestAlignedCompare::scrollingOneSideMovesTheOther()
{
    QFETCH(bool, fromLeft);
    QFETCH(QString, road);
    compareTheTwo();
    CodeEditor *moved = fromLeft ? left : right;
    CodeEditor *other = fromLeft ? right : left;
    moved->setFocus();
    // Stops once the view is past the removed lines. The limit of 60 steps ends the loop if the
    // view does not move at all, and the check after it then fails.
    for (int step = 0; step < 60 && moved->top_line() <= 140; ++step) {
        if (road == "wheel") {
            const QPoint at = moved->viewport()->rect().center();
            // An angle of 120 is one notch of a usual wheel, so -360 is three notches down.
            QWheelEvent wheel(at, moved->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(moved->viewport(), &wheel);
        } else if (road == "keys") {
            QTest::keyClick(moved, Qt::Key_PageDown);
        } else {
            moved->verticalScrollBar()->setValue(moved->verticalScrollBar()->value() + 17);
        }
        const int top = moved->top_line();
        AlignedCompare *aligned = (*w)->_aligned_compare;
        // Checked after each step and not just at the end, so the stretches around the inserted
        // and removed lines are covered too. The other view may follow a little later, hence the
        // wait.
        QTRY_COMPARE(other->top_line(), aligned->matching_line(moved, top));
    }
    // Past the inserted and the removed lines the offset is the matching one, not zero.
    QVERIFY(moved->top_line() > 130);
    QCOMPARE(right->top_line() - left->top_line(), -5);
}

void TestAlignedCompare::editsAfterACompare()
{
    compareTheTwo();
    // Three lines typed at the top of the left document: every mark moves with its line.
    QTextCursor cursor(left->document());
    cursor.insertText(QStringLiteral("a\nb\nc\n"));
    QCOMPARE(left->document()->findBlock(left->_diff_side_lines.start(0)).text(), QStringLiteral("line 120"));
    QCOMPARE(left->document()->findBlock(left->_diff_highlights.start(0)).text(), QStringLiteral("line 200"));
    QCOMPARE(left->document()->findBlock(left->_diff_gaps.start(0)).text(), QStringLiteral("line 50"));
    left->setFocus();
    // Back to the top, so that the first difference is the next one below.
    left->moveCursor(QTextCursor::Start);
    QTest::keyClick(left, Qt::Key_F7);
    QCOMPARE(left->textCursor().block().text(), QStringLiteral("line 50"));
    QCOMPARE(right->textCursor().block().text(), QStringLiteral("new 0"));
    // The map follows the edit: left line 103 (was 100) stands beside right line 105.
    QCOMPARE((*w)->_aligned_compare->matching_line(left, 103), 105);
}

void TestAlignedCompare::clearAllAndRunCompareReplaceEachOther()
{
    compareTheTwo();
    (*w)->clear_all_highlights_act->trigger();
    for (CodeEditor *editor : {left, right}) {
        QVERIFY(editor->_diff_side_lines.isEmpty());
        QVERIFY(editor->_diff_highlights.isEmpty());
        QVERIFY(editor->_diff_chars.isEmpty());
        QVERIFY(editor->_diff_gaps.isEmpty());
        // The hunks are what F7 steps through, so they have to go along with the visible marks.
        QVERIFY(editor->_diff_hunks.isEmpty());
    }
    QVERIFY(!(*w)->_aligned_compare->is_active());

    compareTheTwo();
    (*w)->compare_run_act->trigger();   // line k against line k again
    QCOMPARE(w->status(), QStringLiteral("Different lines highlighted in yellow"));
    QVERIFY(left->_diff_side_lines.isEmpty() && right->_diff_gaps.isEmpty() && right->_diff_chars.isEmpty());
    QVERIFY(left->_diff_highlights.size() > 100);   // every line from 50 on differs
    QVERIFY(!(*w)->_aligned_compare->is_active());
    left->verticalScrollBar()->setValue(80);
    // A view that still followed would have left the top.
    QCOMPARE(right->verticalScrollBar()->value(), 0);

    compareTheTwo();
    // Both kinds of comparison write to _diff_highlights. A single mark shows that the many from
    // Run Compare were cleared first.
    QCOMPARE(left->_diff_highlights.size(), 1);
    QCOMPARE(left->_diff_side_lines.size(), 10);
}

void TestAlignedCompare::compareModeOffStopsFollowing()
{
    compareTheTwo();
    (*w)->compare_toggle_act->trigger();
    QCOMPARE((*w)->mode, QStringLiteral("Mono"));
    QVERIFY(!(*w)->_aligned_compare->is_active());
    QVERIFY(left->_diff_side_lines.isEmpty() && right->_diff_side_lines.isEmpty());
    (*w)->compare_toggle_act->trigger();
    // Compare mode is on again here, but that does not bring the earlier comparison back: the
    // right view stays at the top and F7 asks for a new run.
    left->verticalScrollBar()->setValue(100);
    QCOMPARE(right->top_line(), 0);
    left->setFocus();
    QTest::keyClick(left, Qt::Key_F7);
    QCOMPARE(w->status(), QStringLiteral("Run Compare Aligned first."));
    // And the same refusals as Run Compare.
    (*w)->compare_toggle_act->trigger();
    (*w)->compare_aligned_act->trigger();
    // The third toggle has switched the mode off, so the action is refused with a message box,
    // which the scripted prompter records.
    QCOMPARE(w->prompter->requests.last().text, QStringLiteral("Enable Compare Mode first."));
}

void TestAlignedCompare::anotherTabStopsFollowing()
{
    compareTheTwo();
    CodeEditor *third = (*w)->_new_tab((*w)->right_tabs, leftText());
    // The new tab becomes current on the right, which alone ends the comparison.
    QCOMPARE((*w)->right_tabs->currentWidget(), third);
    QVERIFY(!(*w)->_aligned_compare->is_active());
    left->verticalScrollBar()->setValue(100);
    // The third tab holds as many lines as the left one, so it could have scrolled; staying at 0
    // means it was not moved.
    QCOMPARE(third->top_line(), 0);
    // The marks stay on the tab that is no longer current, as Run Compare's do.
    QCOMPARE(right->_diff_side_lines.size(), 5);
}

void TestAlignedCompare::whiteSpaceOption()
{
    // The two texts differ in spaces between characters, at the line end and in a tab for the
    // indent. In "a+b" against "a + b" one side has no space at all, so shortening runs of spaces
    // would not make them equal.
    left->setPlainText(QStringLiteral("def f(a, b):\n    return a+b\n"));
    right->setPlainText(QStringLiteral("def f(a,b):   \n\treturn a + b\n"));
    compareTheTwo();
    QCOMPARE(w->status(), QStringLiteral("1 change: 0 added, 0 removed, 1 changed lines"));
    // Two neighbouring lines are marked, but they form one change in the status line.
    QCOMPARE(left->_diff_highlights.size(), 2);
    (*w)->compare_ignore_space_act->setChecked(true);
    compareTheTwo();
    // The option takes effect with the new run, which also clears the marks of the run before.
    QCOMPARE(w->status(), QStringLiteral("No differences found."));
    QVERIFY(left->_diff_highlights.isEmpty());
}

void TestAlignedCompare::noDifferences()
{
    right->setPlainText(leftText() + QStringLiteral("\n"));   // a final line break is no difference
    compareTheTwo();
    QCOMPARE(w->status(), QStringLiteral("No differences found."));
    // With no hunks on either side there is nothing for F7 to step to.
    QVERIFY(left->_diff_hunks.isEmpty() && right->_diff_hunks.isEmpty());
}

void TestAlignedCompare::bigDocumentsMatchedWhileTheWindowAnswers()
{
    AlignedCompare::background_chars = 0;   // every comparison counts as big
    compareTheTwo();
    // No events are handled between the trigger and this check, so the result cannot have arrived
    // yet.
    QCOMPARE(w->status(), QStringLiteral("Comparing aligned… (Esc stops)"));
    QVERIFY(left->_diff_side_lines.isEmpty());   // nothing yet: the matching runs elsewhere
    // Waiting runs the event loop, which lets the finished matching set its marks; from here on
    // the outcome is the same as for a small comparison.
    QTRY_COMPARE(w->status(), QStringLiteral("3 changes: 1 added, 1 removed, 1 changed lines"));
    QCOMPARE(left->_diff_side_lines.size(), 10);
    QCOMPARE(starts(right->_diff_highlights), QList<int>{blockStart(right, 195)});
    left->setFocus();
    QTest::keyClick(left, Qt::Key_F7);
    QCOMPARE(right->textCursor().blockNumber(), 50);
}

void TestAlignedCompare::escapeStopsTheMatching()
{
    AlignedCompare::background_chars = 0;
    left->setFocus();
    // Started by its shortcut this time, with the focus in the editor that later receives Esc.
    QTest::keyClick(left, Qt::Key_F5, Qt::ShiftModifier);
    QVERIFY((*w)->_aligned_compare->is_matching());
    QTest::keyClick(left, Qt::Key_Escape);
    QCOMPARE(w->status(), QStringLiteral("Compare Aligned stopped."));
    QVERIFY(!(*w)->_aligned_compare->is_matching());
    QVERIFY(left->_diff_side_lines.isEmpty());
    // Esc is the window's again: a second comparison runs to its end.
    compareTheTwo();
    QTRY_COMPARE(w->status(), QStringLiteral("3 changes: 1 added, 1 removed, 1 changed lines"));
    QTest::keyClick(left, Qt::Key_Escape);
    // With no matching under way Esc must leave the finished marks alone.
    QCOMPARE(left->_diff_side_lines.size(), 10);
    // A comparison started over one under way keeps Esc for itself.
    compareTheTwo();
    compareTheTwo();
    // One Esc is enough for both starts: nothing is left matching afterwards.
    QTest::keyClick(left, Qt::Key_Escape);
    QCOMPARE(w->status(), QStringLiteral("Compare Aligned stopped."));
    QVERIFY(!(*w)->_aligned_compare->is_matching());
}

void TestAlignedCompare::anEditDuringTheMatchingDropsIt()
{
    AlignedCompare::background_chars = 0;
    compareTheTwo();
    // The edit comes before the event loop runs, so it is sure to precede the result. It moves the
    // old text down by 16 characters, and marks worked out from that text would land in the wrong
    // places.
    QTextCursor(left->document()).insertText(QStringLiteral("typed meanwhile\n"));
    QTRY_COMPARE(w->status(), QStringLiteral("The documents changed while they were compared; nothing is marked."));
    // The whole result is dropped, for the right side too, though only the left document was
    // edited.
    QVERIFY(left->_diff_side_lines.isEmpty() && right->_diff_hunks.isEmpty());
    QVERIFY(!(*w)->_aligned_compare->is_active());
}

QTEST_MAIN(TestAlignedCompare)
#include "tst_alignedcompare.moc"
