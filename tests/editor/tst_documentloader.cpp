#include "editor/codeeditor.h"
#include "editor/documentloader.h"
#include "editor/progressiveloader.h"
#include "support/testsettings.h"
#include "window/editormain.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Everything about a loaded document that a caller of setPlainText can observe.
struct Loaded {
    QString text;
    int blocks = 0;
    int position = -1;
    int anchor = -1;
    bool modified = true;
    bool undo = true;
    bool redo = true;
    bool undoEnabled = false;
    QList<QTextCharFormat> fragmentFormats;
    QList<QTextCharFormat> blockCharFormats;
    QTextCharFormat typingFormat;
    bool operator==(const Loaded &) const = default;
};

Loaded observe(const QPlainTextEdit &editor)
{
    const QTextDocument *doc = editor.document();
    Loaded seen;
    seen.text = editor.toPlainText();
    seen.blocks = editor.blockCount();
    seen.position = editor.textCursor().position();
    seen.anchor = editor.textCursor().anchor();
    seen.modified = doc->isModified();
    seen.undo = doc->isUndoAvailable();
    seen.redo = doc->isRedoAvailable();
    seen.undoEnabled = doc->isUndoRedoEnabled();
    seen.typingFormat = editor.currentCharFormat();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        seen.blockCharFormats << block.charFormat();
        for (auto it = block.begin(); !it.atEnd(); ++it)
            seen.fragmentFormats << it.fragment().charFormat();
    }
    return seen;
}

// Some history in the editor before the load: typed text, so undo is available and the
// document is modified, and one undone step, so redo is available too.
void give_history(QPlainTextEdit &editor)
{
    editor.setPlainText(QStringLiteral("earlier\ncontent"));
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" typed"));
    cursor.insertText(QStringLiteral(" more"));
    editor.document()->undo();
}

QString big_text(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    return text;
}

} // namespace

namespace QTest {
template <> char *toString(const Loaded &seen)
{
    return qstrdup(QStringLiteral("Loaded(%1 chars, blocks=%2, cursor=%3..%4, modified=%5, "
                                  "undo=%6, redo=%7, undoEnabled=%8, %9 fragments)")
                       .arg(seen.text.size()).arg(seen.blocks).arg(seen.anchor)
                       .arg(seen.position).arg(seen.modified).arg(seen.undo).arg(seen.redo)
                       .arg(seen.undoEnabled).arg(seen.fragmentFormats.size())
                       .toUtf8().constData());
}
} // namespace QTest

class TestDocumentLoader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAsSetPlainText_data();
    void sameAsSetPlainText();
    void keepsTheDocumentAndTypingFormat();
    void keepsUndoSwitchedOff();
    void editingAndUndoWorkAfterwards_data();
    void editingAndUndoWorkAfterwards();
    void codeEditorFollowsTheNewText();
    void aTextEndingBeforeAnyOfItCameIsEmpty();
    void aLongLineGoesInWhole_data();
    void aLongLineGoesInWhole();
};

void TestDocumentLoader::initTestCase()
{
    use_empty_test_settings();
}

void TestDocumentLoader::sameAsSetPlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withHistory");
    const QList<std::pair<const char *, QString>> texts = {
        {"empty", QString()},
        {"one line", QStringLiteral("just one line")},
        {"several lines", QStringLiteral("first\nsecond\n\nfourth after an empty one")},
        {"trailing newline", QStringLiteral("ends with a newline\n")},
        {"only newlines", QStringLiteral("\n\n\n")},
        {"astral characters", QStringLiteral("clef \U0001D11E and \U0001F600\n\U00020000 at start")},
        {"tabs", QStringLiteral("\tindented\n\t\tdeeper\ttab inside\t")},
        {"many lines", big_text(5000)},
    };
    for (const auto &[name, text] : texts) {
        QTest::addRow("%s, fresh editor", name) << text << false;
        QTest::addRow("%s, over edited text", name) << text << true;
    }
}

void TestDocumentLoader::sameAsSetPlainText()
{
    QFETCH(QString, text);
    QFETCH(bool, withHistory);
    QPlainTextEdit reference;
    QPlainTextEdit loaded;
    if (withHistory) {
        give_history(reference);
        give_history(loaded);
    }
    reference.setPlainText(text);
    DocumentLoader::fill(&loaded, text);
    QCOMPARE(observe(loaded), observe(reference));
    QCOMPARE(loaded.toPlainText(), text);
}

void TestDocumentLoader::keepsTheDocumentAndTypingFormat()
{
    // A format the editor was left typing with must reach the loaded text, as it does
    // with setPlainText, and the document object must survive so connections to it hold.
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QPlainTextEdit reference;
    QPlainTextEdit loaded;
    reference.setCurrentCharFormat(bold);
    loaded.setCurrentCharFormat(bold);
    QTextDocument *before = loaded.document();
    const QString text = QStringLiteral("bold\ntext\n");
    reference.setPlainText(text);
    DocumentLoader::fill(&loaded, text);
    QCOMPARE(loaded.document(), before);
    QCOMPARE(observe(loaded), observe(reference));
    QCOMPARE(loaded.document()->begin().begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
}

void TestDocumentLoader::keepsUndoSwitchedOff()
{
    QPlainTextEdit reference;
    QPlainTextEdit loaded;
    reference.setUndoRedoEnabled(false);
    loaded.setUndoRedoEnabled(false);
    reference.setPlainText(QStringLiteral("a\nb"));
    DocumentLoader::fill(&loaded, QStringLiteral("a\nb"));
    QCOMPARE(observe(loaded), observe(reference));
    QVERIFY(!loaded.document()->isUndoRedoEnabled());
}

void TestDocumentLoader::editingAndUndoWorkAfterwards_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("several lines") << QStringLiteral("one\ntwo\nthree");
    QTest::newRow("astral characters") << QStringLiteral("\U0001F600\n\U0001D11E");
}

void TestDocumentLoader::editingAndUndoWorkAfterwards()
{
    QFETCH(QString, text);
    QPlainTextEdit editor;
    give_history(editor);
    DocumentLoader::fill(&editor, text);

    // Typing lands at the start, where the cursor was left, and is one undo step that
    // goes back to exactly the loaded text and the unmodified state.
    QTest::keyClicks(&editor, QStringLiteral("xy"));
    QCOMPARE(editor.toPlainText(), QStringLiteral("xy") + text);
    QVERIFY(editor.document()->isModified());
    QVERIFY(editor.document()->isUndoAvailable());
    editor.undo();
    QCOMPARE(editor.toPlainText(), text);
    QVERIFY(!editor.document()->isModified());
    QVERIFY(!editor.document()->isUndoAvailable());
    editor.redo();
    QCOMPARE(editor.toPlainText(), QStringLiteral("xy") + text);
}

void TestDocumentLoader::codeEditorFollowsTheNewText()
{
    EditorMain window;
    auto *editor = new CodeEditor();
    window.left_tabs->addTab(editor, QStringLiteral("Untitled"));
    const int nine = editor->fontMetrics().horizontalAdvance(QLatin1Char('9'));
    QCOMPARE(editor->line_number_area_width(), 4 + 1 * nine + 12);

    QSignalSpy blockCounts(editor, &QPlainTextEdit::blockCountChanged);
    DocumentLoader::fill(editor, big_text(1200));
    QCOMPARE(blockCounts.count(), 1);
    QCOMPARE(blockCounts.first().first().toInt(), 1201);

    // Four digits now, and the viewport moved over to make room for them.
    QCOMPARE(editor->line_number_area_width(), 4 + 4 * nine + 12);
    QCOMPARE(editor->viewport()->geometry().left() - editor->contentsRect().left(),
             editor->line_number_area_width() + CodeEditor::LeftScrollWidth);

    // The tab title still follows the modified state through the same document.
    const int index = window.left_tabs->indexOf(editor);
    QTest::keyClick(editor, Qt::Key_A);
    QCOMPARE(window.left_tabs->tabText(index), QStringLiteral("*Untitled"));
    editor->undo();
    QCOMPARE(window.left_tabs->tabText(index), QStringLiteral("Untitled"));

    // The current-line highlight follows the cursor the loader put at the start.
    const QList<QTextEdit::ExtraSelection> selections = editor->extraSelections();
    QVERIFY(!selections.isEmpty());
    QCOMPARE(selections.first().cursor.blockNumber(), 0);
}

void TestDocumentLoader::aTextEndingBeforeAnyOfItCameIsEmpty()
{
    // A file emptied between its size and its read gives no piece at all: the load still
    // ends, and the first screen shown from its beginning goes.
    QPlainTextEdit editor;
    auto *loader = new ProgressiveLoader(&editor);
    QSignalSpy finished(loader, &ProgressiveLoader::finished);
    loader->show_head(QStringLiteral("the first screen\n"));
    QCOMPARE(editor.toPlainText(), QStringLiteral("the first screen\n"));
    loader->end_of_text();
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(loader->is_done());
    QCOMPARE(editor.toPlainText(), QString());
    QVERIFY(!editor.isReadOnly());
    QCOMPARE(loader->percent(), 100);
}

void TestDocumentLoader::aLongLineGoesInWhole_data()
{
    // Pieces as a reader gives them; each appends to the line it continues, so a loader
    // that put each in at once would lay the long line out again for every piece.
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("longLine");   // its block
    const QString run(300000, QLatin1Char('x'));
    const QString pair = QStringLiteral("\U0001F600");
    QTest::newRow("one line without a break") << QStringList{run, run, run, run, run, run} << 0;
    QTest::newRow("after short lines, up to the last piece")
        << QStringList{QStringLiteral("a\nb\n") + run, run, run, run, run + QStringLiteral("\nend")} << 2;
    QTest::newRow("a break where a piece ends")
        << QStringList{QStringLiteral("a\n"), run, run, run, run, run, QStringLiteral("\n"), QStringLiteral("z")}
        << 1;
    QTest::newRow("pieces cut inside surrogate pairs")
        << QStringList{QStringLiteral("a\n") + pair.repeated(200000) + pair.left(1),
                       pair.right(1) + pair.repeated(200000) + pair.left(1),
                       pair.right(1) + pair.repeated(200000), QStringLiteral("\nlast")}
        << 1;
}

void TestDocumentLoader::aLongLineGoesInWhole()
{
    QFETCH(QStringList, pieces);
    QFETCH(int, longLine);
    QPlainTextEdit editor;
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    int appendsToTheLine = 0;
    connect(editor.document(), &QTextDocument::contentsChange, this,
            [&](int position, int, int added) {
                const QTextBlock block = editor.document()->findBlock(position);
                if (added > 0 && block.blockNumber() <= longLine && block.length() > 100000)
                    ++appendsToTheLine;
            });
    auto *loader = new ProgressiveLoader(&editor);
    QSignalSpy finished(loader, &ProgressiveLoader::finished);
    // Every piece is there but the last, and the rest of the line is asked for.
    QSignalSpy needed(loader, &ProgressiveLoader::text_needed);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        loader->append(pieces[i]);
    QTRY_VERIFY(needed.count() > 0);
    loader->append(pieces.last());
    loader->end_of_text();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(editor.toPlainText(), pieces.join(QString()));
    // The first screen may have shown its beginning; the rest went in at once.
    QVERIFY2(appendsToTheLine <= 1, qPrintable(QString::number(appendsToTheLine)));
    QVERIFY(!editor.isReadOnly());
    QCOMPARE(loader->percent(), 100);
}

QTEST_MAIN(TestDocumentLoader)
#include "tst_documentloader.moc"
