/*
 * Checks the line comparison on two levels, first as a plain function on two texts and then
 * through the marks that highlight() puts into two editors. An editor keeps its marks in a layer,
 * _diff_highlights, and hands the view a part of them as extra selections; the tests read either
 * the layer or the view, depending on the promise at stake. The later tests edit, scroll and type
 * after a comparison, to show that marks follow the text, that a new comparison replaces them and
 * that the view is refilled as other lines come into sight.
 */
#include "compare/diffhighlighter.h"
#include "editor/codeeditor.h"
#include "support/testsettings.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

// The line comparison as a rule on two texts, and the marks it leaves in two editors.
class TestDiffHighlighter : public QObject {
    Q_OBJECT
private slots:
    // The tests build their editors themselves, so the settings are emptied before each function
    // and data row, ahead of the first editor.
    void init() { use_empty_test_settings(); }
    void comparesLineByLine_data();
    void comparesLineByLine();
    void marksSelectWhatBlockUnderCursorSelects_data();
    void marksSelectWhatBlockUnderCursorSelects();
    void marksAreBackgroundOnly();
    void noDifferenceLeavesBothLayersEmpty();
    void marksMoveWithEditedText();
    void nextComparisonReplacesTheMarks();
    void clearBothSkipsAnAbsentEditor();
    void viewIsGivenTheMarksItShows();
    void viewFollowsTyping();
};

namespace {

// Reduces the marks to their zero-based line numbers, so that they can be compared with the lists
// in the data table.
QList<int> marked_lines(const QList<LineMark> &marks)
{
    QList<int> lines;
    for (const LineMark &mark : marks)
        lines << mark.line;
    return lines;
}

// The diff layer's marks as extra selections, as the view would get them all.
QList<QTextEdit::ExtraSelection> diff_marks(const CodeEditor &editor)
{
    return editor._diff_highlights.selections(editor.document());
}

QList<int> layer_lines(const CodeEditor &editor)
{
    QList<int> lines;
    for (const QTextEdit::ExtraSelection &mark : diff_marks(editor))
        lines << editor.document()->findBlock(mark.cursor.selectionEnd()).blockNumber();
    return lines;
}

QString lines_of(const QStringList &lines) { return lines.join(QLatin1Char('\n')); }

} // namespace

// The rows spell out the rule: lines are paired by number, white space at their ends is ignored,
// and a line beyond the end of the shorter text counts as empty. A mark goes to a differing line
// only on a side where it has text.
void TestDiffHighlighter::comparesLineByLine_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("differs");
    QTest::addColumn<QList<int>>("leftMarks");
    QTest::addColumn<QList<int>>("rightMarks");
    using L = QList<int>;
    QTest::newRow("same text") << "a\nb" << "a\nb" << false << L{} << L{};
    QTest::newRow("two empty texts") << "" << "" << false << L{} << L{};
    QTest::newRow("trailing spaces and tabs") << "a  \nb\t\t" << "a\nb" << false << L{} << L{};
    QTest::newRow("trailing no-break, ideographic and em spaces")
        << QString::fromUtf16(u"a\u00a0\nb\u3000\nc\u2003") << "a\nb\nc" << false << L{} << L{};
    QTest::newRow("a final line break") << "a\nb\n" << "a\nb" << false << L{} << L{};
    QTest::newRow("extra white-space lines equal missing ones") << "a\n  \n\t\n" << "a" << false << L{} << L{};
    QTest::newRow("leading white space counts") << "x\n  a" << "x\na" << true << L{1} << L{1};
    QTest::newRow("letter case counts") << "Name" << "name" << true << L{0} << L{0};
    QTest::newRow("inner white space counts") << "a b" << "a  b" << true << L{0} << L{0};
    QTest::newRow("text left, white space right") << "x\nkeep" << " \t\nkeep" << true << L{0} << L{};
    QTest::newRow("empty left, text right") << "\nz" << "y\nz" << true << L{} << L{0};
    QTest::newRow("left has more lines") << "a\nb\n\n  \nc" << "a" << true << L{1, 4} << L{};
    QTest::newRow("right has more lines") << "a" << "a\nb" << true << L{} << L{1};
    QTest::newRow("a line inserted at the top of the right")
        << "one\ntwo\nthree" << "new\none\ntwo\nthree" << true << L{0, 1, 2} << L{0, 1, 2, 3};
    QTest::newRow("a line separator inside a line is text")
        << QString::fromUtf16(u"a\u2028b") << "a b" << true << L{0} << L{0};
    QTest::newRow("a trailing line separator is white space")
        << QString::fromUtf16(u"ab\u2028") << "ab" << false << L{} << L{};
}

void TestDiffHighlighter::comparesLineByLine()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(bool, differs);
    QFETCH(QList<int>, leftMarks);
    QFETCH(QList<int>, rightMarks);

    // The separator is passed in, because a text taken from a document may separate its lines with
    // another character than LF.
    const LineComparison result = DiffHighlighter::compare_lines(left, right, QLatin1Char('\n'));
    QCOMPARE(result.differs, differs);
    QCOMPARE(marked_lines(result.left), leftMarks);
    QCOMPARE(marked_lines(result.right), rightMarks);

    // The same through two editors, whose documents separate their lines themselves.
    CodeEditor a;
    CodeEditor b;
    a.setPlainText(left);
    b.setPlainText(right);
    // Both routes must give the same answer: highlight() returns whether the texts differ, and the
    // layers hold the same line numbers as the plain comparison.
    DiffHighlighter diff(&a, &b);
    QCOMPARE(diff.highlight(), differs);
    QCOMPARE(layer_lines(a), leftMarks);
    QCOMPARE(layer_lines(b), rightMarks);
}

void TestDiffHighlighter::marksSelectWhatBlockUnderCursorSelects_data()
{
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("right");
    // The first line is a case of its own: no break stands before it, so its mark starts at the
    // text itself.
    QTest::newRow("first line") << QStringList{"x", "same"} << QStringList{"y", "same"};
    QTest::newRow("a middle line") << QStringList{"a", "bb", "c"} << QStringList{"a", "BB", "c"};
    QTest::newRow("the last line") << QStringList{"a", "b", "end"} << QStringList{"a", "b", "END"};
    QTest::newRow("after an empty line") << QStringList{"", "x"} << QStringList{"", "y"};
    // Trailing blanks are ignored in the comparison but still belong to the mark: "a  " is marked
    // from 0 to 3.
    QTest::newRow("with trailing blanks") << QStringList{"a  ", "b\t"} << QStringList{"A", "B"};
    // The emoji takes two UTF-16 units, and cursor positions count units. The first line ends at
    // 4, not 3, and the second line's mark runs from 4 to 6.
    QTest::newRow("surrogate pairs") << QStringList{QString::fromUtf8("\xF0\x9F\x98\x80 a"), "b"}
                                     << QStringList{QString::fromUtf8("\xF0\x9F\x98\x80 A"), "B"};
}

void TestDiffHighlighter::marksSelectWhatBlockUnderCursorSelects()
{
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);
    CodeEditor a;
    CodeEditor b;
    a.setPlainText(lines_of(left));
    b.setPlainText(lines_of(right));
    QVERIFY(DiffHighlighter(&a, &b).highlight());
    for (CodeEditor *editor : {&a, &b}) {
        // Without this check an empty layer would pass, as the loop below would have nothing to
        // compare.
        QVERIFY(!editor->_diff_highlights.isEmpty());
        for (const QTextEdit::ExtraSelection &mark : diff_marks(*editor)) {
            // Qt's own selection of the block is the oracle.
            QTextCursor expected(editor->document()->findBlock(mark.cursor.selectionEnd()));
            expected.select(QTextCursor::BlockUnderCursor);
            // Anchor and position are compared one by one, so the direction of the selection has
            // to match too, not just its extent.
            QCOMPARE(mark.cursor.anchor(), expected.anchor());
            QCOMPARE(mark.cursor.position(), expected.position());
            QCOMPARE(mark.cursor.selectedText(), expected.selectedText());
        }
    }
}

void TestDiffHighlighter::marksAreBackgroundOnly()
{
    CodeEditor a;
    CodeEditor b;
    a.setPlainText(QStringLiteral("left"));
    b.setPlainText(QStringLiteral("right"));
    QVERIFY(DiffHighlighter(&a, &b).highlight());
    QCOMPARE(a._diff_highlights.size(), 1);
    const QTextCharFormat format = diff_marks(a).first().format;
    QCOMPARE(format.background().color(), QColor(255, 255, 0, 220));
    QVERIFY(!format.hasProperty(QTextFormat::FullWidthSelection));
    // The background is the sole property set, so a mark leaves the font and the text colour
    // alone.
    QCOMPARE(format.properties().keys(), QList<int>{QTextFormat::BackgroundBrush});
}

void TestDiffHighlighter::noDifferenceLeavesBothLayersEmpty()
{
    CodeEditor a;
    CodeEditor b;
    a.setPlainText(QStringLiteral("same  \ntext"));
    b.setPlainText(QStringLiteral("same\ntext\n"));
    // One document is flagged as modified and the other is not, so a comparison that touched
    // either flag would be noticed.
    a.document()->setModified(true);
    QVERIFY(!DiffHighlighter(&a, &b).highlight());
    QVERIFY(a._diff_highlights.isEmpty());
    QVERIFY(b._diff_highlights.isEmpty());
    QVERIFY(a.document()->isModified());
    QVERIFY(!b.document()->isModified());
}

void TestDiffHighlighter::marksMoveWithEditedText()
{
    CodeEditor a;
    CodeEditor b;
    a.setPlainText(QStringLiteral("same\nleft line\nend"));
    b.setPlainText(QStringLiteral("same\nright line\nend"));
    // Set up after the texts are loaded, so it counts just what highlight() causes.
    QSignalSpy textChanges(&a, &QPlainTextEdit::textChanged);
    QVERIFY(DiffHighlighter(&a, &b).highlight());
    QCOMPARE(textChanges.count(), 0);
    QVERIFY(!a.document()->isModified());
    QCOMPARE(a.document()->availableUndoSteps(), b.document()->availableUndoSteps());

    QTextCursor top(a.document());
    top.insertText(QStringLiteral("new first\n"));
    QCOMPARE(layer_lines(a), QList<int>{2});
    QCOMPARE(diff_marks(a).first().cursor.selectedText(), QString(QChar::ParagraphSeparator) + "left line");

    // The text goes in exactly at the end of the mark, so the mark has to grow at its edge as well
    // as move.
    QTextCursor inside(a.document()->findBlockByNumber(2));
    inside.movePosition(QTextCursor::EndOfBlock);
    inside.insertText(QStringLiteral(" edited"));
    QCOMPARE(diff_marks(a).first().cursor.selectedText(),
             QString(QChar::ParagraphSeparator) + "left line edited");
}

void TestDiffHighlighter::nextComparisonReplacesTheMarks()
{
    CodeEditor a;
    CodeEditor b;
    a.setPlainText(QStringLiteral("a\nb\nc"));
    b.setPlainText(QStringLiteral("x\ny\nc"));
    QVERIFY(DiffHighlighter(&a, &b).highlight());
    QCOMPARE(layer_lines(a), (QList<int>{0, 1}));
    b.setPlainText(QStringLiteral("a\nb\nz"));
    QVERIFY(DiffHighlighter(&a, &b).highlight());
    QCOMPARE(layer_lines(a), QList<int>{2});
    b.setPlainText(QStringLiteral("a\nb\nc"));
    QVERIFY(!DiffHighlighter(&a, &b).highlight());
    QVERIFY(a._diff_highlights.isEmpty());
}

void TestDiffHighlighter::clearBothSkipsAnAbsentEditor()
{
    CodeEditor a;
    CodeEditor b;
    a.setPlainText(QStringLiteral("1"));
    b.setPlainText(QStringLiteral("2"));
    QVERIFY(DiffHighlighter(&a, &b).highlight());
    // Either pointer may be null, and the other editor is still cleared. The mark left in a shows
    // that an editor that was not passed is untouched.
    DiffHighlighter::clear_both(nullptr, &b);
    QCOMPARE(a._diff_highlights.size(), 1);
    QVERIFY(b._diff_highlights.isEmpty());
    DiffHighlighter::clear_both(&a, nullptr);
    QVERIFY(a._diff_highlights.isEmpty());
    QCOMPARE(a.extraSelections().size(), 1);   // the current line alone
}

void TestDiffHighlighter::viewIsGivenTheMarksItShows()
{
    // Every line differs; the layer holds them all, the view only those near its rows.
    QStringList left, right;
    for (int i = 0; i < 5000; ++i) {
        left << QStringLiteral("line %1").arg(i);
        right << QStringLiteral("LINE %1").arg(i);
    }
    CodeEditor a;
    CodeEditor b;
    a.resize(600, 400);
    a.setPlainText(lines_of(left));
    b.setPlainText(lines_of(right));
    a.show();
    // The window has to be on screen first, because the rows in view depend on the real size of
    // the viewport.
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    QVERIFY(DiffHighlighter(&a, &b).highlight());
    QCOMPARE(a._diff_highlights.size(), 5000);

    auto shown_lines = [&a] {
        QList<int> lines;
        for (const QTextEdit::ExtraSelection &selection : a.extraSelections()) {
            // The full-width selection is the current line's highlight, not a comparison mark, so
            // it is left out.
            if (!selection.format.hasProperty(QTextFormat::FullWidthSelection))
                lines << a.document()->findBlock(selection.cursor.selectionEnd()).blockNumber();
        }
        return lines;
    };
    auto visible_lines = [&a] {
        QList<int> lines;
        // Asks the editor which lines lie at the top and bottom pixel of its viewport,
        // independently of the marks.
        const int first = a.cursorForPosition(QPoint(0, 0)).blockNumber();
        const int last = a.cursorForPosition(QPoint(0, a.viewport()->height() - 1)).blockNumber();
        for (int line = first; line <= last; ++line)
            lines << line;
        return lines;
    };
    QList<int> shown = shown_lines();
    // The bound is loose on purpose: the view may hold some lines beyond its visible rows, but far
    // fewer than the 5000 in the layer.
    QVERIFY2(shown.size() < 500, qPrintable(QString::number(shown.size())));
    for (int line : visible_lines())
        QVERIFY(shown.contains(line));

    a.verticalScrollBar()->setValue(a.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();   // as before the next paint
    shown = shown_lines();
    for (int line : visible_lines())
        QVERIFY2(shown.contains(line), qPrintable(QString::number(line)));
    // The last line is in view at the end of the scroll range, so its mark must have been handed
    // over.
    QVERIFY(shown.contains(4999));
}

void TestDiffHighlighter::viewFollowsTyping()
{
    // Keys typed in a shown editor: the view's marks are the layer's, moved with the text,
    // and deleting the lines in view brings the marks of the lines below into it.
    QStringList left, right;
    // Even lines are copied from the left and odd ones differ, which gives 150 marks in 300 lines.
    for (int i = 0; i < 300; ++i) {
        left << QStringLiteral("line %1").arg(i);
        right << (i % 2 ? QStringLiteral("LINE %1").arg(i) : left.last());
    }
    CodeEditor a;
    CodeEditor b;
    a.resize(500, 300);
    a.setPlainText(lines_of(left));
    b.setPlainText(lines_of(right));
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    QVERIFY(DiffHighlighter(&a, &b).highlight());
    // Picks the marks by their colour and drops the leading break from the selected text, so the
    // results read as plain lines.
    auto shown_marks = [&a] {
        QStringList texts;
        for (const QTextEdit::ExtraSelection &selection : a.extraSelections()) {
            if (selection.format.background().color() == DiffHighlighter::mark_colour())
                texts << selection.cursor.selectedText().remove(QChar::ParagraphSeparator);
        }
        return texts;
    };
    QVERIFY(shown_marks().contains(QStringLiteral("line 1")));

    a.setFocus();
    a.setTextCursor(QTextCursor(a.document()->findBlockByNumber(1)));
    QTest::keyClicks(&a, QStringLiteral("typed "));
    QVERIFY(shown_marks().contains(QStringLiteral("typed line 1")));
    QVERIFY(!shown_marks().contains(QStringLiteral("line 0")));

    const QString lastBefore = shown_marks().last();
    QTextCursor lines(a.document()->findBlockByNumber(1));
    lines.setPosition(a.document()->findBlockByNumber(200).position(), QTextCursor::KeepAnchor);
    a.setTextCursor(lines);
    QTest::keyClick(&a, Qt::Key_Delete);
    QCoreApplication::processEvents();
    const QStringList after = shown_marks();
    QVERIFY2(after.contains(QStringLiteral("line 201")), qPrintable(after.join(u',')));
    // The last mark shown before belonged to a line near the top, among those deleted, so the view
    // must have dropped it.
    QVERIFY(!after.contains(lastBefore));
    // The layer still counts its 150 marks, although the 100 odd lines from 1 to 199 are gone:
    // deleting text does not take entries out of it.
    QCOMPARE(a._diff_highlights.size(), 150);
}

// The test class lives in this .cpp file, so its moc output has to be included after it for the
// slots to be found.
QTEST_MAIN(TestDiffHighlighter)
#include "tst_diffhighlighter.moc"
