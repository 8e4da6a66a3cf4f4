/*
 * Drives the window's search and replace commands and checks what they leave in the editor, the
 * status text and the dialogs. A typical test builds a ScriptedWindow, opens a tab, queues answers
 * in the prompter, runs a command and then reads back the requests it made. Answers have to be
 * queued before the command runs, because the command asks for them while it runs. Two records of
 * a search are compared throughout: the stored results with their current index, which stay as
 * they were found, and the highlight marks, which follow edits to the text. Find and Replace fill
 * both, and Find Next/Previous walks the stored results.
 */
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>

#include "text/textcleaner.h"
#include "text/textsearch.h"

using Ranges = QList<QPair<int, int>>;
using Span = QPair<int, int>;

namespace {

// The two colours differ only in green, 255 against 200, which is how the tests tell whether the
// marks on show came from Find or from Replace.
const QColor FindColor(255, 255, 0, 180);
const QColor ReplaceColor(255, 200, 0, 180);

// The layer's marks as (start, length) pairs.
Ranges marks_of(const CodeEditor *editor)
{
    // The layer gives a start and an end, while stored results are start and length. Converting
    // here lets a test compare marks and results directly: a mark from 4 to 7 becomes (4, 3).
    Ranges out;
    for (qsizetype i = 0; i < editor->_search_highlights.size(); ++i)
        out.append({editor->_search_highlights.start(i),
                    editor->_search_highlights.end(i) - editor->_search_highlights.start(i)});
    return out;
}

// Returns anchor first and position second, so a comparison also fixes the direction of the
// selection. Without a selection both numbers are equal.
QPair<int, int> selection_of(const CodeEditor *editor)
{
    return {editor->textCursor().anchor(), editor->textCursor().position()};
}

void select(CodeEditor *editor, int from, int to)
{
    QTextCursor cursor = editor->textCursor();
    // The first call drops any old selection and sets the anchor, and the second moves only the
    // position. The cursor is a copy, so nothing changes in the editor until setTextCursor.
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

} // namespace

// Find, Find Next/Previous, Clear Search Highlight and Replace, driven through the window
// with a scripted prompter, and a few through their real shortcuts.
class TestSearchCommands : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function, and for data-driven tests before each row, so
    // settings stored by one run don't reach the next.
    void init() { use_empty_test_settings(); }

    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once per row.
    // The names must be changed together, or the test loses its rows.
    void findMarksAllAndSelectsTheFirst_data();
    void findMarksAllAndSelectsTheFirst();
    void findWithoutResultEmptiesTheSearch();
    void findCancelledOrEmptyDoesNothing_data();
    void findCancelledOrEmptyDoesNothing();
    void findNextAndPreviousWrapAround();
    void findNextFromASelection_data();
    void findNextFromASelection();
    void findNextWithNothingDoesNothing();
    void clearKeepsTheResults();
    void marksMoveButResultsStay();
    void resultsBeyondTheEditedText_data();
    void resultsBeyondTheEditedText();
    void tabsKeepTheirOwnSearches();
    void replaceAskingEveryStep();
    void replaceWholeWordOrPlain_data();
    void replaceWholeWordOrPlain();
    void replaceSeesThePlainText();
    void replaceShiftsTheNewResults();
    void oneUndoRestoresEveryOccurrence();
    void emptyReplacementDeletes();
    void replaceAsOneEditMatchesEditByEdit_data();
    void replaceAsOneEditMatchesEditByEdit();
    void replaceStoppedChangesNothing_data();
    void replaceStoppedChangesNothing();
    void replaceWithoutOccurrence();
    void replacePreviewInTheConfirmation();
    void emojiBeforeAnOccurrence();
    void marksReachThePaintedView();
    void shortcutsFromTheKeyboard();
    void menusAndContextMenu();
    void noTargetDoesNothing();
};

void TestSearchCommands::findMarksAllAndSelectsTheFirst_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<Ranges>("results");
    // Find steps on by one character after a match, so "aa" is found in "aaaa" at 0, 1 and 2.
    // Replace counts only two in the same text, at 0 and 2.
    QTest::newRow("overlapping") << "aaaa" << "aa" << Ranges{{0, 2}, {1, 2}, {2, 2}};
    QTest::newRow("case-sensitive") << "abc Abc" << "Abc" << Ranges{{4, 3}};
    // Line breaks count as one position each, and so does the empty line: the first line takes 0
    // to 5 with its break, the second 6 to 11, the empty one 12, so the last key starts at 13.
    QTest::newRow("on several lines") << "x key\nkey y\n\nkey" << "key" << Ranges{{2, 3}, {6, 3}, {13, 3}};
    // The plain-text view: a no-break space reads as a space, a line separator as a line break.
    QTest::newRow("a no-break space as a space") << QStringLiteral("a\u00a0b c") << " " << Ranges{{1, 1}, {3, 1}};
    QTest::newRow("a line separator as a line break") << QStringLiteral("a\u2028b\nc") << "\n" << Ranges{{1, 1}, {3, 1}};
    // The needle's LF matches the line separator one for one, so the result keeps the length 3 and
    // its position fits the document.
    QTest::newRow("across a line separator") << QStringLiteral("xa\u2028b") << "a\nb" << Ranges{{1, 3}};
}

void TestSearchCommands::findMarksAllAndSelectsTheFirst()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(Ranges, results);
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, text);
    window.prompter->textAnswers.enqueue(needle);
    window->edit_find();
    // A successful Find asks for the text and shows no box afterwards. QCOMPARE leaves the test on
    // a mismatch, so the indexing below is reached only when the request exists.
    QCOMPARE(window.prompter->requests.size(), 1);
    QCOMPARE(window.prompter->requests[0].kind, QStringLiteral("text"));
    QCOMPARE(window.prompter->requests[0].title, QStringLiteral("Find"));
    QCOMPARE(window.prompter->requests[0].text, QStringLiteral("Find:"));
    QCOMPARE(editor->_search_results, results);
    QCOMPARE(editor->_current_search_index, 0);
    // Right after a search the marks and the results hold the same pairs. They drift apart only
    // when the text is edited or the marks are cleared.
    QCOMPARE(marks_of(editor), results);
    QCOMPARE(editor->_search_highlights.format().background().color(), FindColor);
    // Results hold a length but the selection holds an end, so (4, 3) has to appear as anchor 4
    // and position 7. Each row needs at least one result for this line.
    QCOMPARE(selection_of(editor), qMakePair(results[0].first, results[0].first + results[0].second));
    QCOMPARE(window.status(), QStringLiteral("Found %1 occurrence(s). Use Find Next/Previous to navigate.")
                                  .arg(results.size()));
}

void TestSearchCommands::findWithoutResultEmptiesTheSearch()
{
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("abc abc"));
    // A successful search comes first, so that the empty lists at the end show the failed one
    // cleared them. "Abc" then fails on case alone.
    window->_find_all(QStringLiteral("abc"));
    QCOMPARE(editor->_search_results.size(), 2);
    window.prompter->textAnswers.enqueue(QStringLiteral("Abc"));
    window->edit_find();
    QCOMPARE(window.prompter->kinds(), (QStringList{"text", "information"}));
    QCOMPARE(window.prompter->requests[1].title, QStringLiteral("Find"));
    QCOMPARE(window.prompter->requests[1].text, QStringLiteral("No occurrences found."));
    QVERIFY(editor->_search_results.isEmpty());
    // With no results the current index is -1, not 0, which would point at a first result.
    QCOMPARE(editor->_current_search_index, -1);
    QVERIFY(editor->_search_highlights.isEmpty());
}

void TestSearchCommands::findCancelledOrEmptyDoesNothing_data()
{
    QTest::addColumn<QVariant>("answer");
    // An invalid QVariant stands for a cancelled dialog, and a valid one holding an empty string
    // for a dialog accepted without text. Both must leave the earlier search alone.
    QTest::newRow("cancelled") << QVariant();
    QTest::newRow("empty text") << QVariant(QString(""));
}

void TestSearchCommands::findCancelledOrEmptyDoesNothing()
{
    QFETCH(QVariant, answer);
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("key key"));
    window->_find_all(QStringLiteral("key"));
    // Moves the index from 0 to 1. A new search would set it back to 0, so the 1 checked below
    // shows that none took place.
    window->_find_again(true);
    window.prompter->textAnswers.enqueue(answer);
    window->edit_find();
    QCOMPARE(window.prompter->kinds(), QStringList{"text"});
    QCOMPARE(editor->_search_results, (Ranges{{0, 3}, {4, 3}}));
    QCOMPARE(editor->_current_search_index, 1);
    QCOMPARE(editor->_search_highlights.size(), 2);
}

void TestSearchCommands::findNextAndPreviousWrapAround()
{
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("k1 k2 k3"));
    // The three results start at 0, 3 and 6. The index then goes 0, 2, 0, 1, 0 through the steps
    // below, crossing the ends in both directions.
    window->_find_all(QStringLiteral("k"));
    QCOMPARE(selection_of(editor), qMakePair(0, 1));
    window->_find_again(false);   // backward from the first: the last
    QCOMPARE(editor->_current_search_index, 2);
    QCOMPARE(selection_of(editor), qMakePair(6, 7));
    // The status counts from one while the index counts from zero, so index 2 reads as "Result 3
    // of 3".
    QCOMPARE(window.status(), QStringLiteral("Result 3 of 3"));
    window->_find_again(true);    // forward from the last: the first
    QCOMPARE(editor->_current_search_index, 0);
    QCOMPARE(selection_of(editor), qMakePair(0, 1));
    QCOMPARE(window.status(), QStringLiteral("Result 1 of 3"));
    // The command methods must move the same index as the direct calls before them, and none of
    // these steps may open a dialog.
    window->edit_find_next();
    QCOMPARE(selection_of(editor), qMakePair(3, 4));
    window->edit_find_previous();
    QCOMPARE(selection_of(editor), qMakePair(0, 1));
    QVERIFY(window.prompter->requests.isEmpty());
}

void TestSearchCommands::findNextFromASelection_data()
{
    QTest::addColumn<int>("from");
    // Both columns are document positions with the end exclusive. The first word covers 4 to 8,
    // and 4 to 13 takes in the line break at 8 and the word after it.
    QTest::addColumn<int>("to");
    QTest::addColumn<Ranges>("results");
    QTest::addColumn<QStringList>("boxes");
    // "one word\nword two\nword"
    QTest::newRow("a word behaves as Find") << 4 << 8 << Ranges{{4, 4}, {9, 4}, {18, 4}} << QStringList{};
    // The selected text holds U+2029 where the plain text holds LF.
    QTest::newRow("two lines find nothing") << 4 << 13 << Ranges{} << QStringList{"information"};
}

void TestSearchCommands::findNextFromASelection()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(Ranges, results);
    QFETCH(QStringList, boxes);
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("one word\nword two\nword"));
    select(editor, from, to);
    // No search has been made in this tab, so there are no results to step through, and the
    // selected text becomes the needle. The outcome is that of Find, including its box when
    // nothing matches.
    window->_find_again(true);
    QCOMPARE(window.prompter->kinds(), boxes);
    if (!boxes.isEmpty())
        QCOMPARE(window.prompter->requests[0].text, QStringLiteral("No occurrences found."));
    QCOMPARE(editor->_search_results, results);
    QCOMPARE(marks_of(editor), results);
}

void TestSearchCommands::findNextWithNothingDoesNothing()
{
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("abc"));
    // Puts the cursor at 3 with nothing selected. With neither results nor a selection there is
    // nothing to look for, so both directions leave the cursor, the status and the dialogs
    // untouched.
    editor->moveCursor(QTextCursor::End);
    window->_find_again(true);
    window->_find_again(false);
    QVERIFY(window.prompter->requests.isEmpty());
    QVERIFY(window.status().isEmpty());
    QCOMPARE(selection_of(editor), qMakePair(3, 3));
}

void TestSearchCommands::clearKeepsTheResults()
{
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("ab ab ab"));
    window->_find_all(QStringLiteral("ab"));
    // Clearing takes away the marks only. The results and the index 0 survive, so the next step
    // goes on to the second result at 3.
    window->clear_search_highlight();
    QVERIFY(editor->_search_highlights.isEmpty());
    QCOMPARE(window.status(), QStringLiteral("Search highlight cleared."));
    QCOMPARE(editor->_search_results.size(), 3);
    window->_find_again(true);
    QCOMPARE(selection_of(editor), qMakePair(3, 5));
    QCOMPARE(window.status(), QStringLiteral("Result 2 of 3"));
    // Stepping through kept results selects the text but doesn't bring the cleared marks back.
    QVERIFY(editor->_search_highlights.isEmpty());
}

void TestSearchCommands::marksMoveButResultsStay()
{
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("a key b key"));
    window->_find_all(QStringLiteral("key"));
    // A cursor made from the document starts at position 0. The four characters go in before both
    // words, which moves the marks from 2 and 8 to 6 and 12.
    QTextCursor cursor(editor->document());
    cursor.insertText(QStringLiteral("XYZ "));
    // The marks cover the same words, now further on ...
    QCOMPARE(marks_of(editor), (Ranges{{6, 3}, {12, 3}}));
    // ... while the stored results keep the old positions, which cover other text.
    QCOMPARE(editor->_search_results, (Ranges{{2, 3}, {8, 3}}));
    window->_find_again(true);
    // The step uses the stored (8, 3) as it stands. In "XYZ a key b key" those positions hold the
    // last letter of the first key, a space and the b.
    QCOMPARE(selection_of(editor), qMakePair(8, 11));
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("y b"));
}

void TestSearchCommands::resultsBeyondTheEditedText_data()
{
    // The text has 13 characters, so 13 removes nothing, 12 cuts the last letter and 8 cuts the
    // whole second result.
    QTest::addColumn<int>("keep");          // characters left of "0123456789 ab"
    QTest::addColumn<Span>("selected");
    // The second result is (11, 2): Find Next steps to it from the first.
    QTest::newRow("only its end beyond: cursor at its start") << 12 << qMakePair(11, 11);
    QTest::newRow("its end at the end: selected") << 13 << qMakePair(11, 13);
    // The result starts at 11, beyond the 8 characters left, so no cursor can be set for it. The 8
    // is where the test parked the cursor beforehand.
    QTest::newRow("its start beyond: cursor stays") << 8 << qMakePair(8, 8);
}

void TestSearchCommands::resultsBeyondTheEditedText()
{
    QFETCH(int, keep);
    QFETCH(Span, selected);
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("ab23456789 ab"));
    window->_find_all(QStringLiteral("ab"));
    QTextCursor cursor(editor->document());
    cursor.setPosition(keep);
    // Selects from the kept length to the end of the document, so one removal shortens the text.
    // The stored results aren't updated by it.
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Gives the cursor a known place without a selection, which makes "stays" something the
    // comparison can see.
    editor->moveCursor(QTextCursor::End);
    // No warning about a position out of range: the test fails on any.
    window->_find_again(true);
    QCOMPARE(selection_of(editor), selected);
    // The index moves on even when the result can't be selected in full, so the status is the same
    // for all three rows.
    QCOMPARE(window.status(), QStringLiteral("Result 2 of 2"));
}

void TestSearchCommands::tabsKeepTheirOwnSearches()
{
    ScriptedWindow window;
    CodeEditor *first = window->_new_tab(window->left_tabs, QStringLiteral("aa bb aa"));
    window->_find_all(QStringLiteral("aa"));
    // A new tab becomes the target at once, so the next search runs in it and has to leave the
    // first tab's results alone.
    CodeEditor *second = window->_new_tab(window->left_tabs, QStringLiteral("bb aa bb bb"));
    window->_find_all(QStringLiteral("bb"));
    QCOMPARE(first->_search_results, (Ranges{{0, 2}, {6, 2}}));
    QCOMPARE(second->_search_results, (Ranges{{0, 2}, {6, 2}, {9, 2}}));
    window->_find_again(true);   // on the second, the target
    QCOMPARE(second->_current_search_index, 1);
    QCOMPARE(first->_current_search_index, 0);
    QCOMPARE(window.status(), QStringLiteral("Result 2 of 3"));
    // Changing the current tab changes the target. The first editor goes on from its own index 0,
    // and the second keeps its index 1 and its three marks.
    window->left_tabs->setCurrentWidget(first);
    window->_find_again(true);
    QCOMPARE(first->_current_search_index, 1);
    QCOMPARE(selection_of(first), qMakePair(6, 8));
    QCOMPARE(second->_current_search_index, 1);
    QCOMPARE(marks_of(second).size(), 3);
}

void TestSearchCommands::replaceAskingEveryStep()
{
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("aaaa"));
    // The tab has to start as unmodified, with its title refreshed, so that the asterisk checked
    // at the end can come only from the replacement.
    editor->document()->setModified(false);
    window->_retitle(editor);
    window.prompter->textAnswers << QStringLiteral("aa") << QStringLiteral("b");
    // The answers are used in the order of asking: No to whole words gives plain matching, and Yes
    // confirms the replacement.
    window.prompter->answers << QMessageBox::No << QMessageBox::Yes;
    window->edit_replace();
    const QList<ScriptedPrompter::Request> &asked = window.prompter->requests;
    QCOMPARE(window.prompter->kinds(), (QStringList{"text", "text", "box", "question", "information"}));
    QCOMPARE(asked[0].title, QStringLiteral("Replace"));
    QCOMPARE(asked[0].text, QStringLiteral("Find:"));
    QCOMPARE(asked[1].title, QStringLiteral("Replace"));
    QCOMPARE(asked[1].text, QStringLiteral("Replace with:"));
    QCOMPARE(asked[2].title, QStringLiteral("Replace Options"));
    QCOMPARE(asked[2].text, QStringLiteral("Match whole words only?"));
    QCOMPARE(asked[2].informative,
             QStringLiteral("If Yes, 'def' will only match 'def' as a complete word, not 'define' or 'ifdef'"));
    QCOMPARE(asked[2].icon, QMessageBox::NoIcon);
    QVERIFY(asked[2].parent == nullptr);
    QCOMPARE(asked[2].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(asked[2].defaultButton, QMessageBox::Yes);
    QCOMPARE(asked[3].title, QStringLiteral("Replace Confirmation"));
    // The preview has one entry per occurrence, not per line, so a line holding two matches is
    // listed twice.
    QCOMPARE(asked[3].text, QStringLiteral("Found 2 occurrence(s).\n\nPreview:\nLine 1: aaaa\nLine 1: aaaa\n\nReplace all?"));
    QCOMPARE(asked[3].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(asked[4].title, QStringLiteral("Replace"));
    QCOMPARE(asked[4].text, QStringLiteral("Replaced 2 occurrence(s).\n\nUse Find Next/Previous to navigate "
                                           "through replaced items."));

    // Plain matching never overlaps: aa aa -> b b.
    QCOMPARE(editor->toPlainText(), QStringLiteral("bb"));
    // The new results cover the inserted text. The matches stood at 0 and 2, and the second moves
    // back by one because the first replacement is one character shorter.
    QCOMPARE(editor->_search_results, (Ranges{{0, 1}, {1, 1}}));
    QCOMPARE(editor->_current_search_index, 0);
    QCOMPARE(marks_of(editor), (Ranges{{0, 1}, {1, 1}}));
    // The marks now carry the Replace colour, and the first replaced item is selected as after
    // Find.
    QCOMPARE(editor->_search_highlights.format().background().color(), ReplaceColor);
    QCOMPARE(selection_of(editor), qMakePair(0, 1));
    QVERIFY(editor->document()->isModified());
    QCOMPARE(window->left_tabs->tabText(0), QStringLiteral("*Untitled"));
}

void TestSearchCommands::replaceWholeWordOrPlain_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("option");
    QTest::addColumn<QString>("expected");
    // In "define" a letter follows the match and in "ifdef" one comes before it, so only the two
    // words standing alone are replaced.
    QTest::newRow("whole words: first and last") << QMessageBox::Yes << "X define ifdef X";
    QTest::newRow("plain: all four") << QMessageBox::No << "X Xine ifX X";
}

void TestSearchCommands::replaceWholeWordOrPlain()
{
    QFETCH(QMessageBox::StandardButton, option);
    QFETCH(QString, expected);
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("def define ifdef def"));
    window.prompter->textAnswers << QStringLiteral("def") << QStringLiteral("X");
    window.prompter->answers << option << QMessageBox::Yes;
    window->edit_replace();
    QCOMPARE(editor->toPlainText(), expected);
}

void TestSearchCommands::replaceSeesThePlainText()
{
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("one\u00a0two three"));
    window.prompter->textAnswers << QStringLiteral(" ") << QStringLiteral("_");
    window.prompter->answers << QMessageBox::No << QMessageBox::Yes;
    window->edit_replace();
    // The count line and its blank line are exactly 24 characters long. Request 3 is the
    // confirmation, after the two texts and the options box.
    QCOMPARE(window.prompter->requests[3].text.left(24), QStringLiteral("Found 2 occurrence(s).\n\n"));
    // The no-break space is replaced like an ordinary one, since matching works on the plain-text
    // form of the document.
    QCOMPARE(editor->toPlainText(), QStringLiteral("one_two_three"));
}

void TestSearchCommands::replaceShiftsTheNewResults()
{
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("abc x abc\nabc"));
    window.prompter->textAnswers << QStringLiteral("abc") << QStringLiteral("12345");
    window.prompter->answers << QMessageBox::No << QMessageBox::Yes;
    window->edit_replace();
    QCOMPARE(editor->toPlainText(), QStringLiteral("12345 x 12345\n12345"));
    // p0, p1 + 2 and p2 + 4 for the positions 0, 6 and 10.
    QCOMPARE(editor->_search_results, (Ranges{{0, 5}, {8, 5}, {14, 5}}));
    // The first pass checks the selection Replace left behind, and the next two check the results
    // reached by stepping. The third step wraps round to the first.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("12345"));
        window->_find_again(true);
    }
}

void TestSearchCommands::oneUndoRestoresEveryOccurrence()
{
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("one two\none"));
    editor->moveCursor(QTextCursor::End);
    // Typing through key events gives the undo stack a step before the replacement, which the
    // second undo needs.
    QTest::keyClicks(editor, QStringLiteral(" typed"));
    const QString before = editor->toPlainText();
    window.prompter->textAnswers << QStringLiteral("one") << QStringLiteral("1");
    window.prompter->answers << QMessageBox::Yes << QMessageBox::Yes;
    window->edit_replace();
    QCOMPARE(editor->toPlainText(), QStringLiteral("1 two\n1 typed"));
    // One undo must bring back both occurrences. If each were its own step, one "1" would still be
    // in the text here.
    window->edit_undo();
    QCOMPARE(editor->toPlainText(), before);
    window->edit_undo();   // the typing before is a step of its own
    QCOMPARE(editor->toPlainText(), QStringLiteral("one two\none"));
}

void TestSearchCommands::emptyReplacementDeletes()
{
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("a--b--c--"));
    window.prompter->textAnswers << QStringLiteral("--") << QString("");
    window.prompter->answers << QMessageBox::No << QMessageBox::Yes;
    window->edit_replace();
    QCOMPARE(editor->toPlainText(), QStringLiteral("abc"));
    // The matches at 1, 4 and 7 each move back by two for every match before them, giving 1, 2 and
    // 3. Results of length zero are kept, not dropped.
    QCOMPARE(editor->_search_results, (Ranges{{1, 0}, {2, 0}, {3, 0}}));
    QCOMPARE(marks_of(editor), (Ranges{{1, 0}, {2, 0}, {3, 0}}));
    QCOMPARE(selection_of(editor), qMakePair(1, 1));
    // Stepping goes by index and not by a search from the cursor, so empty results can still be
    // walked one by one.
    window->_find_again(true);
    QCOMPARE(selection_of(editor), qMakePair(2, 2));
    window->_find_again(true);
    QCOMPARE(selection_of(editor), qMakePair(3, 3));
}

void TestSearchCommands::replaceAsOneEditMatchesEditByEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("wholeWord");
    QTest::newRow("overlapping pattern") << "aaaaa" << "aa" << "b" << false;
    QTest::newRow("at the start and the end") << "xy-xy-xy" << "xy" << "Z" << false;
    QTest::newRow("the whole text") << "abc" << "abc" << "longer text" << false;
    // Here two matches touch. The starts 1, 4, 6 and 9 become 1, 2, 2 and 3, so two empty results
    // share a position and must both be kept.
    QTest::newRow("empty replacement") << "a--b----c--" << "--" << "" << false;
    // A surrogate pair takes two positions, so the matches stand at 2 and 5. The edit has to begin
    // and end between pairs without splitting one.
    QTest::newRow("surrogate pairs around") << QStringLiteral("\U0001F600x\U0001F600x\U0001F600")
                                            << "x" << QStringLiteral("\U0001F680") << false;
    QTest::newRow("a surrogate pair as the pattern") << QStringLiteral("a\U0001F600b\U0001F600")
                                                     << QStringLiteral("\U0001F600") << "-" << false;
    // A replacement with a line break adds blocks to the document, which is what the block count
    // comparison is for.
    QTest::newRow("across lines") << "one\ntwo\none" << "one" << "1\n1" << false;
    // Matching sees these characters as a line break and a space, but the edit must write the
    // originals back wherever they lie between two matches.
    QTest::newRow("line separator and no-break space kept")
        << QStringLiteral("a\u00a0b\u2028a b\na") << "a" << "xx" << false;
    QTest::newRow("whole words") << "def define ifdef def" << "def" << "fn" << true;
}

void TestSearchCommands::replaceAsOneEditMatchesEditByEdit()
{
    // Replace All puts the replaced stretch in as one edit; the document must end as it
    // would with one edit for each occurrence, from the last to the first.
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, wholeWord);
    QTextDocument reference;
    reference.setPlainText(text);
    // The positions found in the plain-text form are used as cursor positions below, so that form
    // must have the same length as the raw text.
    const QList<int> positions =
        TextSearch::replace_positions(TextCleaner::plain_text_form(reference.toRawText()), find, wholeWord);
    // Without an occurrence Replace would stop before its confirmation, and the row would compare
    // nothing of interest.
    QVERIFY(!positions.isEmpty());
    QTextCursor cursor(&reference);
    // Going from the last match to the first keeps the remaining positions valid, since an
    // insertion moves only what comes after it.
    for (qsizetype i = positions.size() - 1; i >= 0; --i) {
        cursor.setPosition(positions[i]);
        cursor.setPosition(positions[i] + int(find.size()), QTextCursor::KeepAnchor);
        cursor.insertText(replacement);
    }

    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, text);
    window.prompter->textAnswers << find << replacement;
    window.prompter->answers << (wholeWord ? QMessageBox::Yes : QMessageBox::No) << QMessageBox::Yes;
    window->edit_replace();
    // Raw text is compared because toPlainText turns line separators and no-break spaces into LF
    // and spaces, which would hide a changed character.
    QCOMPARE(editor->document()->toRawText(), reference.toRawText());
    QCOMPARE(editor->document()->blockCount(), reference.blockCount());
    QCOMPARE(editor->_search_results,
             TextSearch::replaced_results(positions, int(find.size()), int(replacement.size())));
    editor->undo();
    // A single undo must give back the starting text, checked against a fresh document so that
    // both sides are in raw form.
    QCOMPARE(editor->document()->toRawText(), QTextDocument(text).toRawText());
}

void TestSearchCommands::replaceStoppedChangesNothing_data()
{
    QTest::addColumn<QVariantList>("texts");
    QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
    QTest::addColumn<QStringList>("asked");
    using Buttons = QList<QMessageBox::StandardButton>;
    // The rows stop one stage later at a time, and the list of asked dialogs shows that nothing
    // more is asked after the stop.
    QTest::newRow("find cancelled") << QVariantList{QVariant()} << Buttons{} << QStringList{"text"};
    QTest::newRow("find empty") << QVariantList{QString("")} << Buttons{} << QStringList{"text"};
    QTest::newRow("replacement cancelled") << QVariantList{QStringLiteral("ab"), QVariant()} << Buttons{}
                                           << QStringList{"text", "text"};
    QTest::newRow("options cancelled") << QVariantList{QStringLiteral("ab"), QStringLiteral("x")}
                                       << Buttons{QMessageBox::Cancel} << QStringList{"text", "text", "box"};
    QTest::newRow("confirmation No") << QVariantList{QStringLiteral("ab"), QStringLiteral("x")}
                                     << Buttons{QMessageBox::Yes, QMessageBox::No}
                                     << QStringList{"text", "text", "box", "question"};
}

void TestSearchCommands::replaceStoppedChangesNothing()
{
    QFETCH(QVariantList, texts);
    QFETCH(QList<QMessageBox::StandardButton>, answers);
    QFETCH(QStringList, asked);
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("ab ab"));
    editor->document()->setModified(false);
    // Leaves a search for "b" in place, at 1 and 4. It differs from the text to be replaced, so
    // results or marks touched by the stopped command would show.
    window->_find_all(QStringLiteral("b"));
    for (const QVariant &text : texts)
        window.prompter->textAnswers.enqueue(text);
    for (QMessageBox::StandardButton answer : answers)
        window.prompter->answers.enqueue(answer);
    window->edit_replace();
    QCOMPARE(window.prompter->kinds(), asked);
    QCOMPARE(editor->toPlainText(), QStringLiteral("ab ab"));
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(editor->_search_results, (Ranges{{1, 1}, {4, 1}}));
    QCOMPARE(marks_of(editor), (Ranges{{1, 1}, {4, 1}}));
    // The colour must still be that of Find, which shows that the marks weren't rebuilt for a
    // replacement.
    QCOMPARE(editor->_search_highlights.format().background().color(), FindColor);
}

void TestSearchCommands::replaceWithoutOccurrence()
{
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("define ifdef"));
    // Find matches plainly and finds two, at 0 and 9. The whole-word Replace below finds none in
    // the same text.
    window->_find_all(QStringLiteral("def"));
    window.prompter->textAnswers << QStringLiteral("def") << QStringLiteral("X");
    // One answer is enough: with no occurrence the information box comes in place of the
    // confirmation.
    window.prompter->answers << QMessageBox::Yes;
    window->edit_replace();
    QCOMPARE(window.prompter->kinds(), (QStringList{"text", "text", "box", "information"}));
    QCOMPARE(window.prompter->requests[3].title, QStringLiteral("Replace"));
    QCOMPARE(window.prompter->requests[3].text, QStringLiteral("No occurrences found."));
    QCOMPARE(editor->toPlainText(), QStringLiteral("define ifdef"));
    // Unlike Find, a Replace without occurrences keeps the earlier results and marks.
    QCOMPARE(editor->_search_results.size(), 2);
    QCOMPARE(editor->_search_highlights.size(), 2);
}

void TestSearchCommands::replacePreviewInTheConfirmation()
{
    QStringList lines;
    // The preview shows a line's first 80 characters, so this long line appears as x's only,
    // without the match that put it in the list.
    lines << QString(99, QLatin1Char('x')) + QStringLiteral(" key");   // the match in column 100
    for (int i = 2; i <= 12; ++i)
        lines << QStringLiteral("key %1").arg(i);
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, lines.join(QLatin1Char('\n')));
    window.prompter->textAnswers << QStringLiteral("key") << QStringLiteral("k");
    // The second No declines the confirmation. It makes that question the last request and leaves
    // the text unchanged.
    window.prompter->answers << QMessageBox::No << QMessageBox::No;
    window->edit_replace();
    QStringList entries{QStringLiteral("Line 1: ") + QString(80, QLatin1Char('x'))};
    // The list stops at ten entries, so 12 matches leave "2 more". A single arg call fills both %1
    // places with the same number.
    for (int i = 2; i <= 10; ++i)
        entries << QStringLiteral("Line %1: key %1").arg(i);
    QCOMPARE(window.prompter->requests.last().text,
             QStringLiteral("Found 12 occurrence(s).\n\nPreview:\n") + entries.join(QLatin1Char('\n'))
                 + QStringLiteral("\n... and 2 more\n\nReplace all?"));
    QCOMPARE(editor->toPlainText(), lines.join(QLatin1Char('\n')));
}

void TestSearchCommands::emojiBeforeAnOccurrence()
{
    ScriptedWindow window;
    // Each emoji takes two UTF-16 units, so the words start at 3 and 11. Counting characters
    // instead would give 2 and 9 and select the wrong text.
    const QString text = QString::fromUtf8("😀 café 😀 café");
    CodeEditor *editor = window->_new_tab(window->left_tabs, text);
    window->_find_all(QString::fromUtf8("café"));
    QCOMPARE(editor->textCursor().selectedText(), QString::fromUtf8("café"));
    // Builds the selections from the layer itself, which checks that the marks, like the results,
    // land on the words behind the emoji.
    const QList<QTextEdit::ExtraSelection> all = editor->_search_highlights.selections(editor->document());
    QCOMPARE(all.size(), 2);
    QCOMPARE(all[0].cursor.selectedText(), QString::fromUtf8("café"));
    QCOMPARE(all[1].cursor.selectedText(), QString::fromUtf8("café"));
    window.prompter->textAnswers << QString::fromUtf8("café") << QStringLiteral("tea");
    window.prompter->answers << QMessageBox::Yes << QMessageBox::Yes;
    window->edit_replace();
    QCOMPARE(editor->toPlainText(), QString::fromUtf8("😀 tea 😀 tea"));
    // After the replacement the second word starts at 10, one less than before because "tea" is
    // one letter shorter than "café".
    window->_find_again(true);
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("tea"));
}

void TestSearchCommands::marksReachThePaintedView()
{
    ScriptedWindow window;
    QVERIFY(window.shown());
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("one key\ntwo key"));
    window->_find_all(QStringLiteral("key"));
    // Reads the editor's extra selections anew at each call, in their order, so it shows what the
    // view was last given and not what the layer holds.
    auto colours = [&] {
        QList<QColor> out;
        const QList<QTextEdit::ExtraSelection> all = editor->extraSelections();
        for (const QTextEdit::ExtraSelection &selection : all)
            out << selection.format.background().color();
        return out;
    };
    // The first entry isn't a search mark. It comes before the marks and must outlast both Replace
    // and clearing.
    QCOMPARE(colours(), (QList<QColor>{QColor(255, 255, 0, 80), FindColor, FindColor}));
    window.prompter->textAnswers << QStringLiteral("key") << QStringLiteral("lock");
    window.prompter->answers << QMessageBox::Yes << QMessageBox::Yes;
    window->edit_replace();
    QCOMPARE(colours(), (QList<QColor>{QColor(255, 255, 0, 80), ReplaceColor, ReplaceColor}));
    // Index 0 is the entry that isn't a mark, so index 2 is the second replaced word.
    QCOMPARE(editor->extraSelections()[2].cursor.selectedText(), QStringLiteral("lock"));
    window->clear_search_highlight();
    QCOMPARE(colours(), QList<QColor>{QColor(255, 255, 0, 80)});
}

void TestSearchCommands::shortcutsFromTheKeyboard()
{
    ScriptedWindow window;
    window->show();
    // Shortcuts are delivered only to an active window, so the keys below would do nothing before
    // this. The focus is waited for as well, since it may arrive later.
    QVERIFY(QTest::qWaitForWindowActive(window.window.get()));
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("xy xy xy"));
    QTRY_COMPARE(QApplication::focusWidget(), editor);

    window.prompter->textAnswers << QStringLiteral("xy");
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(editor->_search_results.size(), 3);
    QTest::keyClick(editor, Qt::Key_F3);
    QCOMPARE(selection_of(editor), qMakePair(3, 5));
    // The first step goes back from index 1 to 0, and the second wraps to the last result, at 6.
    QTest::keyClick(editor, Qt::Key_F3, Qt::ShiftModifier);
    QTest::keyClick(editor, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(selection_of(editor), qMakePair(6, 8));
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(editor->_search_highlights.isEmpty());
    QCOMPARE(window.status(), QStringLiteral("Search highlight cleared."));

    window.prompter->textAnswers << QStringLiteral("xy") << QStringLiteral("z");
    window.prompter->answers << QMessageBox::Yes << QMessageBox::Yes;
    QTest::keyClick(editor, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), QStringLiteral("z z z"));
}

void TestSearchCommands::menusAndContextMenu()
{
    ScriptedWindow window;
    auto texts = [](const QList<QAction *> &actions) {
        QStringList out;
        for (QAction *action : actions)
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    };
    const QStringList edit = texts(window->edit_menu->actions());
    // A "-" stands for a separator. Comparing the joined text fixes the order, the neighbours and
    // the separators at both ends, but leaves the rest of the menu free to change.
    const QStringList search{"-", "Find", "Find Next", "Find Previous", "Replace", "-", "Clear Search Highlight",
                             "Clear All Highlights", "-"};
    QVERIFY2(edit.join(u'|').contains(search.join(u'|')), qPrintable(edit.join(u'|')));
    // Find uses the platform's standard key sequence, while the others are fixed keys.
    QCOMPARE(window->find_act->shortcut(), QKeySequence(QKeySequence::Find));
    QCOMPARE(window->find_next_act->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(window->find_prev_act->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    QCOMPARE(window->replace_act->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    QCOMPARE(window->clear_search_highlight_act->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    for (QAction *action : {window->find_act, window->find_next_act, window->find_prev_act,
                            window->replace_act, window->clear_search_highlight_act}) {
        QVERIFY(!action->isCheckable());
        // Some platforms hide shortcuts in context menus by default, and these actions also appear
        // in the editor's context menu.
        QVERIFY(action->isShortcutVisibleInContextMenu());
        QVERIFY(!action->isIconVisibleInMenu());
    }
    QMenu menu;
    // Filling an empty menu directly checks the entries without having to open a popup.
    window->_add_editor_context_entries(&menu);
    QVERIFY(texts(menu.actions()).join(u'|').contains(QStringLiteral("-|Find|Find Next|Find Previous|Replace")));
}

void TestSearchCommands::noTargetDoesNothing()
{
    ScriptedWindow window;
    // No tab is opened in this test, so there is no editor to act on. The queued answers would let
    // a command that did ask go on, and its request would then be recorded.
    window.prompter->textAnswers << QStringLiteral("a") << QStringLiteral("a") << QStringLiteral("b");
    window->edit_find();
    window->_find_all(QStringLiteral("a"));
    window->_find_again(true);
    window->_find_again(false);
    window->clear_search_highlight();
    window->edit_replace();
    // Having no target is passed over in silence: no dialog and no status message, not even the
    // one about cleared highlights.
    QVERIFY(window.prompter->requests.isEmpty());
    QVERIFY(window.status().isEmpty());
}

// Supplies main with a QApplication and runs the slots. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSearchCommands)
#include "tst_searchcommands.moc"
