#include "editor/codeeditor.h"
#include "editor/documentloader.h"
#include "editor/longblocks.h"
#include "support/closeddocuments.h"
#include "support/testsettings.h"

#include <QTest>
#include <QTextBlock>

class TestLongBlocks : public QObject {
    Q_OBJECT
private slots:
    void init() { use_empty_test_settings(); }
    void cleanup() { free_closed_documents(); }
    void paintable_data();
    void paintable();
    void lineTooLongForQtOpensAndPaints_data();
    void lineTooLongForQtOpensAndPaints();
    void marksOnALineTooLongForCursorLookupsPaint();
};

void TestLongBlocks::paintable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursorAt");
    QTest::addColumn<int>("selectTo");   // -1: no selection
    QTest::addColumn<bool>("fullWidth");
    QTest::addColumn<bool>("expectFullWidth");
    QTest::addColumn<int>("expectStart");
    QTest::addColumn<int>("expectEnd");
    // The limit in these rows is 10 characters.
    QTest::newRow("short block keeps its full-width mark") << "short\nline" << 2 << -1 << true << true << 2 << 2;
    QTest::newRow("block at the limit keeps it") << "123456789\nx" << 3 << -1 << true << true << 3 << 3;
    QTest::newRow("long block: the whole block instead")
        << "ab\n0123456789abcdef\ncd" << 7 << -1 << true << false << 3 << 19;
    QTest::newRow("long block with a real selection is left alone")
        << "0123456789abcdef" << 1 << 4 << true << true << 1 << 4;
    QTest::newRow("plain mark on a long block is left alone")
        << "0123456789abcdef" << 5 << -1 << false << false << 5 << 5;
}

void TestLongBlocks::paintable()
{
    QFETCH(QString, text);
    QFETCH(int, cursorAt);
    QFETCH(int, selectTo);
    QFETCH(bool, fullWidth);
    QFETCH(bool, expectFullWidth);
    QFETCH(int, expectStart);
    QFETCH(int, expectEnd);
    QTextDocument document(text);
    QTextEdit::ExtraSelection mark;
    mark.format.setBackground(QColor(255, 255, 0, 80));
    if (fullWidth)
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    mark.cursor = QTextCursor(&document);
    mark.cursor.setPosition(cursorAt);
    if (selectTo >= 0)
        mark.cursor.setPosition(selectTo, QTextCursor::KeepAnchor);
    const QTextEdit::ExtraSelection painted = LongBlocks::paintable(mark, 10);
    QCOMPARE(painted.format.boolProperty(QTextFormat::FullWidthSelection), expectFullWidth);
    QCOMPARE(painted.format.background(), mark.format.background());
    QCOMPARE(painted.cursor.selectionStart(), expectStart);
    QCOMPARE(painted.cursor.selectionEnd(), expectEnd);
}

void TestLongBlocks::lineTooLongForQtOpensAndPaints_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::newRow("no wrap") << false;
    QTest::newRow("word wrap") << true;
}

void TestLongBlocks::lineTooLongForQtOpensAndPaints()
{
    // 70 million characters on one line: Qt's layout fails on this block, and before
    // the current line was painted another way the first paint ended in SIGSEGV.
    QFETCH(bool, wrap);
    CodeEditor editor;
    editor.setWordWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    editor.resize(800, 400);
    DocumentLoader::fill(&editor, QString(70'000'000, QLatin1Char('a')) + QStringLiteral("\nshort"));
    editor.highlight_current_line();
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QImage first = editor.viewport()->grab().toImage();
    QVERIFY(!first.isNull());
    QCOMPARE(editor.extraSelections().size(), 1);
    QVERIFY(editor.extraSelections()[0].cursor.hasSelection());

    // A comparison's mark on that line reaches the view and paints as well.
    QTextCharFormat diff;
    diff.setBackground(QColor(255, 255, 0, 220));
    editor._diff_highlights.set({{0, 70'000'000}}, diff);
    editor.highlight_current_line();
    QCOMPARE(editor.extraSelections().size(), 2);
    QCOMPARE(editor.extraSelections()[1].cursor.selectionEnd(), 70'000'000);
    QVERIFY(!editor.viewport()->grab().toImage().isNull());

    // On the short line the mark is the usual full-width one again.
    editor.moveCursor(QTextCursor::End);
    QVERIFY(editor.extraSelections()[0].format.boolProperty(QTextFormat::FullWidthSelection));
    QVERIFY(!editor.viewport()->grab().toImage().isNull());
}

void TestLongBlocks::marksOnALineTooLongForCursorLookupsPaint()
{
    // 64 million characters on one line: Qt still lays the line out, but asking it which
    // character lies at an x position ended in SIGSEGV, and the marks in view were found
    // that way on every change of the view. The whole line's marks are shown instead.
    // Each layout of the line takes seconds: about a minute in all.
    constexpr int length = 1 << 26;
    CodeEditor editor;
    editor.setWordWrapMode(QTextOption::NoWrap);
    editor.resize(800, 400);
    DocumentLoader::fill(&editor, QString(length, QLatin1Char('a')));
    QTextCharFormat found;
    found.setBackground(QColor(255, 255, 0, 220));
    editor._search_highlights.set({{10, 3}, {length / 2, 3}, {length - 10, 3}}, found);
    editor.highlight_current_line();
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(editor.extraSelections().size(), 4);   // the current line and the three marks

    // To the end, a key typed there, and back to the start: each change of the view looks for
    // the marks in it again.
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(editor.textCursor().position(), length);
    QTest::keyClick(&editor, Qt::Key_Z);
    QTest::keyClick(&editor, Qt::Key_Home);
    QCOMPARE(editor.textCursor().position(), 0);
    QTest::keyClick(&editor, Qt::Key_End);
    QCOMPARE(editor.textCursor().position(), length + 1);
    QVERIFY(!editor.viewport()->grab().toImage().isNull());
    QCOMPARE(editor.extraSelections().size(), 4);
    const QTextBlock line = editor.document()->firstBlock();
    QCOMPARE(line.length() - 1, length + 1);
    QCOMPARE(editor.document()->characterAt(length), QLatin1Char('z'));
}

QTEST_MAIN(TestLongBlocks)
#include "tst_longblocks.moc"
