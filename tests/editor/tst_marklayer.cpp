/*
 * Checks that the marks of a MarkLayer move through text edits as QTextCursor selections do, and
 * how a CodeEditor limits its extra selections to the marks in view. In the movement tests one
 * list of ranges goes both into a layer and into a CursorOracle on the same document. An edit then
 * reaches the layer through contentsChange and the cursors through Qt itself, and the two are
 * compared as (start, end) pairs. The oracle must exist before the edit, because Qt moves cursors
 * for changes made during their lifetime. The editor tests fill _search_highlights, call
 * highlight_current_line() and read the outcome from extraSelections().
 */
#include "editor/codeeditor.h"
#include "editor/marklayer.h"
#include "support/showneditor.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>

using Ranges = QList<QPair<int, int>>;
using Edit = std::function<void(QTextDocument *)>;
// Lets an Edit travel through a test data table, whose cells are stored by meta-type.
Q_DECLARE_METATYPE(Edit)

namespace {

// The marks of a layer as (start, end) pairs.
Ranges bounds_of(const MarkLayer &layer)
{
    // The layer is filled with (start, length) but read back here as (start, end) with the end
    // exclusive: a mark set as {2, 3} comes out as {2, 5}.
    Ranges out;
    for (qsizetype i = 0; i < layer.size(); ++i)
        out.append({layer.start(i), layer.end(i)});
    return out;
}

// Where real QTextCursor selections over the same ranges stand: the behaviour the layer
// copies without a cursor per mark.
struct CursorOracle {
    QList<QTextCursor> cursors;
    CursorOracle(QTextDocument *document, const Ranges &ranges)
    {
        for (const auto &[position, length] : ranges) {
            QTextCursor cursor(document);
            cursor.setPosition(position);
            // The anchor stays at the start and the position goes to the end, so Qt adjusts the
            // two ends separately when text changes between them.
            cursor.setPosition(position + length, QTextCursor::KeepAnchor);
            cursors.append(cursor);
        }
    }
    Ranges bounds() const
    {
        Ranges out;
        // A cursor whose text was deleted gives the same number twice, which is how an emptied
        // mark is expected to look.
        for (const QTextCursor &cursor : cursors)
            out.append({cursor.selectionStart(), cursor.selectionEnd()});
        return out;
    }
};

// A document wired to a layer the way an editor would do it. The connection below captures this,
// so the object has to stay where it was built; the QTextDocument member already rules out
// copying.
struct LayeredDocument {
    QTextDocument document;
    MarkLayer layer;
    explicit LayeredDocument(const QString &text)
    {
        // A document reports its changes only once it has a layout, as an editor's always has.
        document.documentLayout();
        // Set before the connection is made, so loading the initial text is not reported to the
        // layer as an edit.
        document.setPlainText(text);
        QObject::connect(&document, &QTextDocument::contentsChange, &document,
                         [this](int position, int removed, int added) {
                             // Runs directly inside the edit, so the layer is up to date as soon
                             // as the edit call returns and a test can compare at once.
                             layer.follow_change(position, removed, added);
                         });
    }
};

Edit insert_at(int position, const QString &text)
{
    // Captures by value, because the edit is run after the data function and its arguments are
    // gone. The cursor is made at that point too, on the document of the row being tested.
    return [=](QTextDocument *document) {
        QTextCursor cursor(document);
        cursor.setPosition(position);
        cursor.insertText(text);
    };
}

// Replaces the text from `from` up to but not including `to`; an empty text makes it a plain
// deletion. insertText() removes the selection and inserts within one edit block, so the layer
// hears of a single change with both a removed and an added count.
Edit replace_range(int from, int to, const QString &text)
{
    return [=](QTextDocument *document) {
        QTextCursor cursor(document);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.insertText(text);
    };
}

} // namespace

class TestMarkLayer : public QObject {
    Q_OBJECT
private slots:
    // Set again before each test function, since Qt Test drops the setting when one ends. The
    // negative lookahead lets through messages that begin with the quoted words and fails the test
    // on other warnings, such as Qt's complaint about a cursor position out of range.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support).*"))); }
    void marksMoveLikeCursors_data();
    void marksMoveLikeCursors();
    void randomEditsMoveMarksLikeCursors_data();
    void randomEditsMoveMarksLikeCursors();
    void formattingMovesNothing();
    void selectionsCoverExactlyTheMarks();
    void widgetGetsOnlyTheMarksInView();
    void editsBringMarksIntoView();
    void longLineGivesOnlyTheMarksBetweenTheEdges_data();
    void longLineGivesOnlyTheMarksBetweenTheEdges();
};

void TestMarkLayer::marksMoveLikeCursors_data()
{
    // "0123456789" twice over with marks on 2-4, 6-8 and 12-15.
    QTest::addColumn<Edit>("edit");
    QTest::newRow("insert before every mark") << insert_at(0, QStringLiteral("xx"));
    // A cursor standing exactly at the insertion moves behind it, so both ends shift: 2-4 becomes
    // 3-5.
    QTest::newRow("insert at a mark's start") << insert_at(2, QStringLiteral("x"));
    // The end moves behind the new text while the start stays, so the mark grows from 2-4 to 2-5.
    QTest::newRow("insert at a mark's end") << insert_at(4, QStringLiteral("x"));
    QTest::newRow("insert inside a mark") << insert_at(3, QStringLiteral("xyz"));
    QTest::newRow("insert a line break") << insert_at(7, QStringLiteral("\n"));
    QTest::newRow("insert after every mark") << insert_at(19, QStringLiteral("x"));
    QTest::newRow("delete across a start") << replace_range(1, 3, QString());
    QTest::newRow("delete across an end") << replace_range(3, 5, QString());
    QTest::newRow("delete a whole mark") << replace_range(5, 9, QString());
    // Three outcomes in one edit: 2-4 loses its end and becomes 2-3, 6-8 collapses to 3-3, and
    // 12-15 loses its start and becomes 3-5.
    QTest::newRow("delete over two marks") << replace_range(3, 13, QString());
    // Removal empties the mark at 2, then both ends move behind the inserted character, leaving
    // 3-3 rather than a mark over the "z".
    QTest::newRow("type over a mark, shorter") << replace_range(2, 4, QStringLiteral("z"));
    // Four characters go and eleven come. The first mark shrinks to 2-3 and then grows to 2-14,
    // the second becomes 3-4 and then 14-15, and the third ends at 19-22.
    QTest::newRow("type over two marks, longer") << replace_range(3, 7, QStringLiteral("longer text"));
    QTest::newRow("delete everything") << replace_range(0, 20, QString());
}

void TestMarkLayer::marksMoveLikeCursors()
{
    QFETCH(Edit, edit);
    const Ranges marks{{2, 2}, {6, 2}, {12, 3}};
    LayeredDocument layered(QStringLiteral("01234567890123456789"));
    layered.layer.set(marks, QTextCharFormat());
    CursorOracle oracle(&layered.document, marks);
    edit(&layered.document);
    QCOMPARE(bounds_of(layered.layer), oracle.bounds());
}

void TestMarkLayer::randomEditsMoveMarksLikeCursors_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<Ranges>("marks");
    QTest::addColumn<QString>("typed");   // what the edits type, repeated

    // A search's results: one length, apart from each other, on long lines.
    Ranges results;
    for (int start = 0; start < 290; start += 13)
        results.append({start, 4});
    // The line break replaces a character, so the length stays 300, and it falls at 7, between the
    // marks 0-4 and 13-17.
    QTest::newRow("search results") << QString(300, QLatin1Char('a')).replace(7, 1, QStringLiteral("\n"))
                                    << results << QStringLiteral("b");

    // A comparison's lines: each mark the line with the break before it, so marks of
    // neighbouring lines touch; lengths vary, the first line's mark starts at 0, and the
    // edits type line breaks as well.
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QString(i % 7, QLatin1Char('a')) + QString::number(i);
    const QString text = lines.join(QLatin1Char('\n'));
    Ranges marked;
    int position = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const int length = int(lines[i].size());
        // Every fifth line is left unmarked, so the list has gaps as well as touching marks. The
        // lines "0", "a1", "aa2" give 0-1, 1-4 and 4-8; "aaa3" is skipped and the next mark is
        // 13-19.
        if (i % 5 != 3) {
            const int anchor = i > 0 ? position - 1 : position;
            marked.append({anchor, position + length - anchor});
        }
        // Steps over the line and the break that joins it to the next one.
        position += length + 1;
    }
    QTest::newRow("compared lines") << text << marked << QStringLiteral("x\n");
}

void TestMarkLayer::randomEditsMoveMarksLikeCursors()
{
    // Many single edits of every kind, typed and undone, against real cursors.
    QFETCH(QString, content);
    QFETCH(Ranges, marks);
    QFETCH(QString, typed);
    // The fixed seed makes every run go through the same edits, so a failing step can be
    // reproduced.
    QRandomGenerator random(11);
    LayeredDocument layered(content);
    layered.layer.set(marks, QTextCharFormat());
    CursorOracle oracle(&layered.document, marks);
    // Compares once before any edit, so that a wrong starting state is not mistaken for a wrong
    // move.
    QCOMPARE(bounds_of(layered.layer), oracle.bounds());
    for (int step = 0; step < 400; ++step) {
        // characterCount() includes the closing paragraph separator, so one less is the last
        // position a cursor can take.
        const int length = layered.document.characterCount() - 1;
        const int from = int(random.bounded(length + 1));
        // Removes up to seven characters, cut off at the end of the text.
        const int to = qMin(length, from + int(random.bounded(8)));
        // Takes zero to three characters; four repeats are enough for either row's typed text.
        // With nothing removed and nothing typed the sizes are equal as well, so the added letter
        // also keeps a step from doing nothing.
        QString text = typed.repeated(4).first(int(random.bounded(4)));
        // An overwrite of the same length looks like a change of formatting (see below).
        if (text.size() == to - from)
            text += QLatin1Char('b');
        // The last step of each fifty is an undo, which reaches the layer as a change like any
        // other.
        if (step % 50 == 49)
            layered.document.undo();
        else
            replace_range(from, to, text)(&layered.document);
        QCOMPARE(bounds_of(layered.layer), oracle.bounds());
    }
}

void TestMarkLayer::formattingMovesNothing()
{
    // Qt reports a change of formatting, and a highlighter's repaint of a block, as text
    // replaced by as much text; the marks stay, as cursors do.
    const Ranges marks{{2, 3}};
    LayeredDocument layered(QStringLiteral("0123456789"));
    layered.layer.set(marks, QTextCharFormat());
    CursorOracle oracle(&layered.document, marks);
    QTextCursor cursor(&layered.document);
    cursor.setPosition(1);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
    QCOMPARE(bounds_of(layered.layer), oracle.bounds());
    // Reports all ten characters as changed without touching the text. Taken as a real
    // replacement, this would collapse the mark and push it to the end.
    layered.document.markContentsDirty(0, 10);
    QCOMPARE(bounds_of(layered.layer), oracle.bounds());
    // Fixed numbers as well, so the test does not rest on the cursors alone.
    QCOMPARE(bounds_of(layered.layer), (Ranges{{2, 5}}));
}

void TestMarkLayer::selectionsCoverExactlyTheMarks()
{
    QTextDocument document(QStringLiteral("ab😀cd"));
    MarkLayer layer;
    QTextCharFormat format;
    format.setBackground(QColor(255, 200, 0, 180));
    // Positions count UTF-16 units: the emoji takes 2 and 3, so {2, 2} covers it whole and 4 is
    // the "c". The second mark is empty and must still yield an entry.
    layer.set({{2, 2}, {4, 0}}, format);
    const QList<QTextEdit::ExtraSelection> all = layer.selections(&document);
    QCOMPARE(all.size(), 2);
    QCOMPARE(all[0].cursor.selectedText(), QString::fromUtf8("😀"));
    QCOMPARE(all[0].format.background().color(), QColor(255, 200, 0, 180));
    QVERIFY(!all[0].format.hasProperty(QTextFormat::FullWidthSelection));
    QVERIFY(!all[1].cursor.hasSelection());
    QCOMPARE(all[1].cursor.position(), 4);
    // A mark beyond the end of a shortened text stays inside the document.
    layer.set({{40, 3}}, format);
    const QList<QTextEdit::ExtraSelection> beyond = layer.selections(&document);
    QCOMPARE(beyond.size(), 1);
    // The text has six units, so both ends of the mark at 40 are pulled back to 6.
    QCOMPARE(beyond[0].cursor.position(), document.characterCount() - 1);
}

void TestMarkLayer::widgetGetsOnlyTheMarksInView()
{
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << QStringLiteral("line %1 key").arg(i, 4, 10, QLatin1Char('0'));
    CodeEditor editor;
    QVERIFY(show_with_text(editor, QSize(600, 400), lines.join(QLatin1Char('\n'))));
    Ranges marks;
    for (int i = 0; i < 5000; ++i)
        marks.append({i * 14 + 10, 3});
    QTextCharFormat format;
    format.setBackground(QColor(255, 255, 0, 180));
    editor._search_highlights.set(marks, format);
    editor.highlight_current_line();

    auto shown_lines = [&] {
        QList<int> out;
        const QList<QTextEdit::ExtraSelection> all = editor.extraSelections();
        for (const QTextEdit::ExtraSelection &selection : all) {
            // Leaves out entries without selected text, such as the current line's full-width
            // highlight.
            if (selection.cursor.hasSelection())
                out.append(selection.cursor.block().blockNumber());
        }
        return out;
    };
    QList<int> shown = shown_lines();
    QVERIFY(!shown.isEmpty());
    // A loose bound, because the number of lines that fit depends on the font; it still tells a
    // screenful from all 5000.
    QVERIFY(shown.size() < 100);
    QCOMPARE(shown.first(), 0);
    const int lastVisible = editor.cursorForPosition(QPoint(0, editor.viewport()->height() - 1)).blockNumber();
    QVERIFY(shown.contains(lastVisible));

    // Scrolling brings the marks of the new lines, through the scroll bar alone.
    editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    shown = shown_lines();
    QVERIFY(shown.contains(4999));
    QVERIFY(!shown.contains(0));
    // The layer keeps all its marks; the view limits what is handed to the widget, not what is
    // stored.
    QCOMPARE(editor._search_highlights.size(), 5000);
}

void TestMarkLayer::editsBringMarksIntoView()
{
    // Deleting the lines in view pulls later lines, and their marks, up into it.
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("key %1").arg(i, 3, 10, QLatin1Char('0'));
    CodeEditor editor;
    QVERIFY(show_with_text(editor, QSize(500, 300), lines.join(QLatin1Char('\n'))));
    Ranges marks;
    // Lines are seven characters and a break, so the mark of line i starts at i * 8.
    for (int i = 0; i < 200; ++i)
        marks.append({i * 8, 3});
    editor._search_highlights.set(marks, QTextCharFormat());
    editor.highlight_current_line();
    auto marked = [&] {
        QList<QTextEdit::ExtraSelection> out;
        const QList<QTextEdit::ExtraSelection> all = editor.extraSelections();
        for (const QTextEdit::ExtraSelection &selection : all) {
            if (selection.cursor.hasSelection())
                out.append(selection);
        }
        return out;
    };
    const qsizetype before = marked().size();

    QTextCursor cursor(editor.document());
    cursor.setPosition(8);   // the editor's own cursor stays at 0
    cursor.setPosition(8 * 150, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QCoreApplication::processEvents();
    // The deleted marks are empty now, at the place of the deleted text, like cursors.
    const QList<QTextEdit::ExtraSelection> all = marked();
    // As many filled marks as before means the view was topped up from the later lines, and that
    // the emptied marks at 8 did not take their places.
    QCOMPARE(all.size(), before);
    QCOMPARE(all.last().cursor.selectedText(), QStringLiteral("key"));
    // Before the deletion the lines in view began with "key 0", so "key 1" shows that the last
    // mark came up from below.
    QVERIFY(all.last().cursor.block().text().toLatin1().startsWith("key 1"));
}

void TestMarkLayer::longLineGivesOnlyTheMarksBetweenTheEdges_data()
{
    QTest::addColumn<QString>("unit");
    QTest::newRow("left-to-right") << QStringLiteral("abcdefghi ");
    // Right-to-left rows may show any part of their text: they go in whole.
    QTest::newRow("right-to-left") << QString::fromUtf8("אבגדהוזחט ");
}

void TestMarkLayer::longLineGivesOnlyTheMarksBetweenTheEdges()
{
    QFETCH(QString, unit);
    const bool rightToLeft = unit.isRightToLeft();
    CodeEditor editor;
    QVERIFY(show_with_text(editor, QSize(600, 300), unit.repeated(2000) + QStringLiteral("\nshort")));
    Ranges marks;
    // Both units are ten characters long, so one formula serves both rows; the last mark starts at
    // 19990.
    for (int i = 0; i < 2000; ++i)
        marks.append({i * 10, 3});
    editor._search_highlights.set(marks, QTextCharFormat());
    editor.highlight_current_line();
    auto starts = [&] {
        QList<int> out;
        const QList<QTextEdit::ExtraSelection> all = editor.extraSelections();
        for (const QTextEdit::ExtraSelection &selection : all) {
            if (selection.cursor.hasSelection())
                out.append(selection.cursor.selectionStart());
        }
        return out;
    };
    QList<int> shown = starts();
    if (rightToLeft) {
        // All marks are expected here, so there is nothing to check by scrolling and the row ends
        // early.
        QCOMPARE(shown.size(), 2000);
        return;
    }
    QVERIFY2(shown.size() < 200, qPrintable(QString::number(shown.size())));
    QCOMPARE(shown.first(), 0);
    // The horizontal scroll bar alone brings the marks at the line's end.
    editor.horizontalScrollBar()->setValue(editor.horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    shown = starts();
    QVERIFY(shown.contains(19990));
    // The marks at the line's start must go again, or scrolling along a long line would pile up
    // selections.
    QVERIFY(!shown.contains(0));
    QVERIFY(shown.size() < 200);
}

// Builds the application object that the CodeEditor widgets need before running the tests.
QTEST_MAIN(TestMarkLayer)
#include "tst_marklayer.moc"
