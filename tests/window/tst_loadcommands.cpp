#include "editor/codeeditor.h"
#include "editor/documentnotice.h"
#include "editor/documentloader.h"
#include "editor/progressiveloader.h"
#include "editor/pythonhighlighter.h"
#include "support/closeddocuments.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "text/textcodec.h"
#include "text/textfile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

// Big files load in slices; these tests lower the size at which that starts, so a text
// of a few megabytes goes in over many slices.
class TestLoadCommands : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { free_closed_documents(); }
    void init();

    void slicedLoadEndsAsOneShot_data();
    void slicedLoadEndsAsOneShot();
    void eventsRunBetweenSlices();
    void documentIsReadOnlyWhileLoading();
    void closingTheTabStopsTheLoad();
    void closingTheWindowAsksNothing();
    void escapeStopsAndClosesTheTab();
    void stopButtonInTheStatusBar();
    void saveRefusesWhileLoading();
    void wholeTextCommandsRefuseWhileLoading_data();
    void wholeTextCommandsRefuseWhileLoading();
    void twoLoadsAtOnce();
    void bigFileIsReadWhileTheWindowAnswers();
    void firstScreenComesBeforeTheWholeFile_data();
    void firstScreenComesBeforeTheWholeFile();
    void titleKeepsItsModifiedMarkThroughTheLoad();
    void bigPythonFileStaysUnmodified_data();
    void bigPythonFileStaysUnmodified();
    void savingInSlicesWritesTheSameBytes_data();
    void savingInSlicesWritesTheSameBytes();
    void lossyQuestionCountsOverEverySlice();
    void editsLeaveALoadingDocumentAlone_data();
    void editsLeaveALoadingDocumentAlone();

private:
    QString big_file(const QString &name, const QByteArray &line, int lines);
    std::unique_ptr<QTemporaryDir> dir;
};

void TestLoadCommands::init()
{
    use_empty_test_settings();
    dir = std::make_unique<QTemporaryDir>();
}

QString TestLoadCommands::big_file(const QString &name, const QByteArray &line, int lines)
{
    QByteArray bytes;
    bytes.reserve(line.size() * lines + 16);
    for (int i = 0; i < lines; ++i)
        bytes += QByteArray::number(i) + ' ' + line + '\n';
    return writeFile(*dir, name, bytes);
}

namespace {

void wait_loaded(CodeEditor *editor)
{
    QTRY_VERIFY_WITH_TIMEOUT(!editor->is_loading(), 60000);
}

// A window whose texts load in slices from 64 KB on, and whose files of a few megabytes
// come in dozens of pieces, each cut after a line break.
struct SlicingWindow : ScriptedWindow {
    SlicingWindow()
    {
        window->tuning.threshold = 64 * 1024;
        window->tuning.read_piece_bytes = 100 * 1024;
    }
};

} // namespace

void TestLoadCommands::slicedLoadEndsAsOneShot_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray lines;
    for (int i = 0; i < 60000; ++i)
        lines += "line " + QByteArray::number(i) + " with some words in it\n";
    QTest::newRow("many short lines") << lines;
    QTest::newRow("no final line break") << lines + "last words";
    QTest::newRow("CR LF line ends") << QByteArray(lines).replace("\n", "\r\n");
    // One line far longer than a slice, of characters outside the BMP: every cut inside
    // it must keep the surrogate pairs whole.
    QByteArray emoji;
    for (int i = 0; i < 700000; ++i)
        emoji += "\xf0\x9f\x98\x80";
    QTest::newRow("a 1.4 M-unit line of surrogate pairs") << QByteArray("start\n") + emoji + "\nend\n";
    QTest::newRow("empty lines") << QByteArray(300000, '\n');
    // A marked UTF-8 file decoded with replacement: truncated and stray sequences just
    // before line breaks, U+FEFF at the start of later lines (the pieces after the first
    // must keep it for the clean to count, not drop it as a mark), controls, CR LF.
    QByteArray marked("\xef\xbb\xbf");
    for (int i = 0; i < 40000; ++i)
        marked += "row " + QByteArray::number(i) + (i % 7 == 0 ? " \xe2\x82\n" : i % 11 == 0 ? "\xff\r\n" : "\n")
                  + (i % 2 == 0 ? "\xef\xbb\xbfnext\x01\n" : "");
    QTest::newRow("UTF-8 with a mark and bad bytes") << marked;
    QByteArray latin;
    for (int i = 0; i < 60000; ++i)
        latin += "Zeile " + QByteArray::number(i) + " gr\xfc\xdf\r\n";
    latin += "x";   // odd length: not UTF-16
    QTest::newRow("Latin-1, CR LF") << latin;
}

void TestLoadCommands::slicedLoadEndsAsOneShot()
{
    QFETCH(QByteArray, content);
    const QString path = writeFile(*dir, QStringLiteral("big.txt"), content);
    SlicingWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window.get()));
    CodeEditor *sliced = window->_open_in_tabs(window->left_tabs, path);
    QVERIFY(sliced->is_loading());
    wait_loaded(sliced);

    window->tuning.threshold = std::numeric_limits<qsizetype>::max();
    CodeEditor *whole = window->_open_in_tabs(window->left_tabs, path);
    QVERIFY(!whole->is_loading());

    QCOMPARE(sliced->document_text(), whole->document_text());
    QCOMPARE(sliced->blockCount(), whole->blockCount());
    QCOMPARE(sliced->document()->isModified(), false);
    QCOMPARE(sliced->document()->isUndoAvailable(), false);
    QCOMPARE(sliced->document()->isRedoAvailable(), false);
    QCOMPARE(sliced->document()->isUndoRedoEnabled(), whole->document()->isUndoRedoEnabled());
    QCOMPARE(sliced->isReadOnly(), false);
    QCOMPARE(sliced->textCursor().position(), 0);
    QCOMPARE(sliced->encoding, whole->encoding);
    QCOMPARE(sliced->current_mode, whole->current_mode);
    QCOMPARE(sliced->line_number_area_width(), whole->line_number_area_width());
    // The line endings too: a piece never ends between CR and LF.
    QVERIFY(sliced->file_line_ends == whole->file_line_ends);
    QCOMPARE(window->line_ending_label->text(), line_end_label(whole->file_line_ends));
    // What opening changed is counted over every piece as over the whole.
    QCOMPARE(sliced->_notice != nullptr, whole->_notice != nullptr);
    if (whole->_notice)
        QCOMPARE(sliced->_notice->text(), whole->_notice->text());
    QCOMPARE(window->left_tabs->tabText(window->left_tabs->indexOf(sliced)), QStringLiteral("big.txt"));
    // Typing works once the text is in, and it is one undo step.
    QTest::keyClicks(sliced, QStringLiteral("ab"));
    QVERIFY(sliced->document()->isModified());
    QVERIFY(sliced->document_text().startsWith(QStringLiteral("ab")));
}

void TestLoadCommands::eventsRunBetweenSlices()
{
    const QString path = big_file(QStringLiteral("a.txt"), QByteArray(60, 'x'), 200000);
    SlicingWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window.get()));
    CodeEditor *other = window->_new_tab(window->right_tabs);
    window->right_tabs->show();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] { ++ticks; });
    timer.start(1);
    CodeEditor *loading = window->_open_in_tabs(window->left_tabs, path);
    QVERIFY(loading->is_loading());
    // Another tab answers typing while the load goes on.
    QTest::keyClicks(other, QStringLiteral("typed"));
    QCOMPARE(other->toPlainText(), QStringLiteral("typed"));
    QVERIFY(loading->is_loading());
    wait_loaded(loading);
    QVERIFY2(ticks > 5, qPrintable(QString::number(ticks)));
    QCOMPARE(loading->blockCount(), 200001);
}

void TestLoadCommands::documentIsReadOnlyWhileLoading()
{
    const QString path = big_file(QStringLiteral("a.txt"), QByteArray(60, 'x'), 200000);
    SlicingWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window.get()));
    CodeEditor *loading = window->_open_in_tabs(window->left_tabs, path);
    QVERIFY(loading->isReadOnly());
    QTest::keyClicks(loading, QStringLiteral("zz"));
    QTest::keyClick(loading, Qt::Key_Tab);
    QTest::keyClick(loading, Qt::Key_Backspace);
    wait_loaded(loading);
    QVERIFY(loading->document_text().startsWith(QStringLiteral("0 xxx")));
    QVERIFY(!loading->document()->isModified());
}

void TestLoadCommands::closingTheTabStopsTheLoad()
{
    const QString path = big_file(QStringLiteral("a.txt"), QByteArray(60, 'x'), 300000);
    SlicingWindow window;
    CodeEditor *loading = window->_open_in_tabs(window->left_tabs, path);
    QPointer<ProgressiveLoader> loader = loading->loader;
    QPointer<CodeEditor> editor = loading;
    QVERIFY(loader && loading->is_loading());
    window->_close_tab_with_prompt(window->left_tabs, 0);
    QVERIFY(window.prompter->requests.isEmpty());
    QCOMPARE(window->left_tabs->count(), 0);
    QTRY_VERIFY(!editor);
    QVERIFY(!loader);
    QVERIFY(window->_loading.isEmpty() || !window->_loading.first());
}

void TestLoadCommands::closingTheWindowAsksNothing()
{
    const QString path = big_file(QStringLiteral("a.txt"), QByteArray(60, 'x'), 300000);
    SlicingWindow window;
    window->show();
    CodeEditor *loading = window->_open_in_tabs(window->left_tabs, path);
    QVERIFY(loading->is_loading());
    QVERIFY(window->close());
    QVERIFY(window.prompter->requests.isEmpty());
}

void TestLoadCommands::escapeStopsAndClosesTheTab()
{
    const QString path = big_file(QStringLiteral("a.txt"), QByteArray(60, 'x'), 300000);
    SlicingWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window.get()));
    CodeEditor *stay = window->_new_tab(window->left_tabs, QStringLiteral("kept"));
    CodeEditor *loading = window->_open_in_tabs(window->left_tabs, path);
    QPointer<CodeEditor> editor = loading;
    QTest::keyClick(loading, Qt::Key_Escape);
    QCOMPARE(window->left_tabs->count(), 1);
    QCOMPARE(window.status(), QStringLiteral("Stopped loading a.txt; the file was not changed"));
    QTRY_VERIFY(!editor);
    QCOMPARE(window->left_tabs->currentWidget(), stay);
    QTRY_COMPARE(QApplication::focusWidget(), stay);
    QVERIFY(window.prompter->requests.isEmpty());
}

void TestLoadCommands::stopButtonInTheStatusBar()
{
    const QString path = big_file(QStringLiteral("b.txt"), QByteArray(60, 'x'), 300000);
    SlicingWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window.get()));
    window->_open_in_tabs(window->left_tabs, path);
    QVERIFY(window->_load_bar && window->_load_bar->isVisible());
    // The name shows from the first slice on, once the tab is bound to its file.
    QTRY_VERIFY2(window->_load_bar->text().startsWith(QStringLiteral("Loading b.txt")), qPrintable(window->_load_bar->text()));
    QTest::mouseClick(window->_load_stop, Qt::LeftButton);
    QCOMPARE(window->left_tabs->count(), 0);
    QVERIFY(!window->_load_bar->isVisible());
}

void TestLoadCommands::saveRefusesWhileLoading()
{
    const QString path = big_file(QStringLiteral("a.txt"), QByteArray(60, 'x'), 300000);
    const QByteArray before = file_bytes(path);
    SlicingWindow window;
    CodeEditor *loading = window->_open_in_tabs(window->left_tabs, path);
    window->save_act->trigger();
    window->save_as_act->trigger();
    QCOMPARE(window.status(), QStringLiteral("a.txt is still loading: try again when it is in (Esc stops the load)"));
    QVERIFY(window.prompter->requests.isEmpty());
    QCOMPARE(file_bytes(path), before);
    wait_loaded(loading);
    loading->moveCursor(QTextCursor::End);
    loading->insertPlainText(QStringLiteral("tail"));
    window->save_act->trigger();
    QCOMPARE(file_bytes(path), before + "tail");
}

void TestLoadCommands::wholeTextCommandsRefuseWhileLoading_data()
{
    QTest::addColumn<QString>("action");
    for (const char *name : {"find_act", "find_next_act", "replace_act", "syntax_check_act", "fix_garbled_act",
                             "remove_artifacts_act", "encoding_diagnostics_act", "hash_sha256_act", "print_act",
                             "save_as_pdf_act", "compare_file_act", "compare_with_tab_act", "run_console_act"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestLoadCommands::wholeTextCommandsRefuseWhileLoading()
{
    QFETCH(QString, action);
    const QString path = big_file(QStringLiteral("a.txt"), QByteArray(60, 'x'), 300000);
    SlicingWindow window;
    CodeEditor *loading = window->_open_in_tabs(window->left_tabs, path);
    const QHash<QString, QAction *> byName = {
        {"find_act", window->find_act}, {"find_next_act", window->find_next_act},
        {"replace_act", window->replace_act}, {"syntax_check_act", window->syntax_check_act},
        {"fix_garbled_act", window->fix_garbled_act}, {"remove_artifacts_act", window->remove_artifacts_act},
        {"encoding_diagnostics_act", window->encoding_diagnostics_act}, {"hash_sha256_act", window->hash_sha256_act},
        {"print_act", window->print_act}, {"save_as_pdf_act", window->save_as_pdf_act},
        {"compare_file_act", window->compare_file_act}, {"compare_with_tab_act", window->compare_with_tab_act},
        {"run_console_act", window->run_console_act}};
    QVERIFY(byName.value(action));
    byName.value(action)->trigger();
    // No dialog or box opens on part of a text; the status bar says why.
    QVERIFY2(window.prompter->requests.isEmpty(), qPrintable(window.prompter->kinds().join(',')));
    QCOMPARE(window.status(), QStringLiteral("a.txt is still loading: try again when it is in (Esc stops the load)"));
    QVERIFY(loading->is_loading());
}

void TestLoadCommands::twoLoadsAtOnce()
{
    const QString a = big_file(QStringLiteral("a.txt"), QByteArray(50, 'a'), 150000);
    const QString b = big_file(QStringLiteral("b.txt"), QByteArray(70, 'b'), 120000);
    SlicingWindow window;
    window->show();
    CodeEditor *first = window->_open_in_tabs(window->left_tabs, a);
    CodeEditor *second = window->_open_in_tabs(window->left_tabs, b);
    QVERIFY(first->is_loading() && second->is_loading());
    QVERIFY(window->_load_bar->text().contains(QStringLiteral("(+1 more)")));
    wait_loaded(first);
    wait_loaded(second);
    QCOMPARE(first->blockCount(), 150001);
    QCOMPARE(second->blockCount(), 120001);
    QVERIFY(!window->_load_bar->isVisible());
}

void TestLoadCommands::bigFileIsReadWhileTheWindowAnswers()
{
    // A big file is read and decoded on a thread of its own: Open returns with its tab at
    // once, empty and loading, and the window goes on answering meanwhile.
    const QString path = writeFile(*dir, QStringLiteral("latin.txt"),
                                   QByteArray(3000000, 'a') + "\xe9\n" + QByteArray(3000001, 'b'));   // odd: no UTF-16
    SlicingWindow window;
    CodeEditor *editor = window->_open_in_tabs(window->left_tabs, path);
    QVERIFY(editor && editor->is_loading());
    QCOMPARE(window->left_tabs->tabText(window->left_tabs->indexOf(editor)), QStringLiteral("latin.txt"));
    window->save_act->trigger();
    QCOMPARE(window.status(), QStringLiteral("latin.txt is still loading: try again when it is in (Esc stops the load)"));
    wait_loaded(editor);
    QCOMPARE(editor->encoding, QStringLiteral("latin-1"));
    QCOMPARE(editor->blockCount(), 2);
    QCOMPARE(editor->document()->firstBlock().text().size(), 3000001);
    QVERIFY(!editor->document()->isModified());
}

void TestLoadCommands::firstScreenComesBeforeTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("firstLine");   // what Open shows before the reader is done
    QTest::addColumn<QString>("codec");
    QByteArray lines;
    for (int i = 0; i < 60000; ++i)
        lines += "line " + QByteArray::number(i) + " caf\xc3\xa9\n";
    QTest::newRow("UTF-8") << lines << QStringLiteral("line 0 caf\u00e9") << QStringLiteral("utf-8");
    // The beginning is good UTF-8, a byte far after it is not: the whole file is Latin-1,
    // and the head shown first must give way to the right decoding.
    QByteArray latin = lines + "\xff\n";
    if (latin.size() % 2 == 0)
        latin += '\n';   // odd, so not UTF-16 either
    QTest::newRow("UTF-8 head, Latin-1 file") << latin << QStringLiteral("line 0 caf\u00e9")
                                              << QStringLiteral("latin-1");
    QTest::newRow("CR LF") << QByteArray(lines).replace("\n", "\r\n") << QStringLiteral("line 0 caf\u00e9")
                           << QStringLiteral("utf-8");
    QString wide;
    for (int i = 0; i < 60000; ++i)
        wide += QStringLiteral("\u884c %1 \U0001F600\n").arg(i);
    QByteArray utf16("\xff\xfe");
    utf16.append(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    QTest::newRow("UTF-16LE with a mark") << utf16 << QStringLiteral("\u884c 0 \U0001F600")
                                         << QStringLiteral("utf-16-le");
    // No line break in the first bytes: nothing is shown until the whole is read.
    QTest::newRow("no line break early") << QByteArray(200000, 'x') + "\n" + lines << QString()
                                         << QStringLiteral("utf-8");
}

void TestLoadCommands::firstScreenComesBeforeTheWholeFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, firstLine);
    QFETCH(QString, codec);
    const QString path = writeFile(*dir, QStringLiteral("big.txt"), content);
    SlicingWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window.get()));
    CodeEditor *sliced = window->_open_in_tabs(window->left_tabs, path);
    QVERIFY(sliced->is_loading());
    QCOMPARE(sliced->document()->firstBlock().text(), firstLine);
    QVERIFY(sliced->isReadOnly());
    QVERIFY(!sliced->document()->isModified());
    wait_loaded(sliced);

    window->tuning.threshold = std::numeric_limits<qsizetype>::max();
    CodeEditor *whole = window->_open_in_tabs(window->left_tabs, path);
    QCOMPARE(sliced->encoding, codec);
    QCOMPARE(whole->encoding, codec);
    QCOMPARE(sliced->blockCount(), whole->blockCount());
    QCOMPARE(sliced->document_text(), whole->document_text());
    QVERIFY(!sliced->document()->isModified());
    QVERIFY(!sliced->document()->isUndoAvailable());
    QCOMPARE(sliced->line_number_area_width(), whole->line_number_area_width());
    // The line endings too: a piece never ends between CR and LF.
    QVERIFY(sliced->file_line_ends == whole->file_line_ends);
    QCOMPARE(window->line_ending_label->text(), line_end_label(whole->file_line_ends));
}

void TestLoadCommands::titleKeepsItsModifiedMarkThroughTheLoad()
{
    // A file's tab never shows "*" while it loads; a new tab given a big text shows it
    // once the text is in, as it would after a one-shot fill.
    const QString path = big_file(QStringLiteral("a.txt"), QByteArray(60, 'x'), 200000);
    SlicingWindow window;
    CodeEditor *file = window->_open_in_tabs(window->left_tabs, path);
    QStringList titles;
    QObject::connect(file->document(), &QTextDocument::contentsChanged, file, [&] {
        titles << window->left_tabs->tabText(window->left_tabs->indexOf(file));
    });
    wait_loaded(file);
    titles.removeDuplicates();
    QCOMPARE(titles, QStringList{"a.txt"});
    CodeEditor *fresh = window->_new_tab(window->left_tabs, QString(5000000, QLatin1Char('y')));
    QVERIFY(fresh->is_loading());
    wait_loaded(fresh);
    QVERIFY(fresh->document()->isModified());
    QCOMPARE(window->left_tabs->tabText(window->left_tabs->indexOf(fresh)), QStringLiteral("*Untitled"));
}

void TestLoadCommands::bigPythonFileStaysUnmodified_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qsizetype>("sliceChars");   // of the highlighter's first pass
    QTest::newRow("Python, highlighted in slices") << QStringLiteral("big.py") << qsizetype(256 * 1024);
    // The highlighter comes while the text is still coming in: all that is in yet is
    // highlighted at once.
    QTest::newRow("Python, highlighted at once") << QStringLiteral("big.py")
                                                 << std::numeric_limits<qsizetype>::max();
    QTest::newRow("plain text") << QStringLiteral("big.txt") << qsizetype(256 * 1024);
}

void TestLoadCommands::bigPythonFileStaysUnmodified()
{
    // A file nobody edited is never modified: not while it loads in slices, not while
    // the highlighter then goes over it in slices of its own, nor after either.
    QFETCH(QString, name);
    QFETCH(qsizetype, sliceChars);
    const QString path = big_file(name, QByteArrayLiteral("    value = call(\"text\", 12)  # note"), 150000);
    SlicingWindow window;
    window->tuning.highlight_slice_chars = sliceChars;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window.get()));
    CodeEditor *editor = window->_open_in_tabs(window->left_tabs, path);
    QVERIFY(editor->is_loading());
    QStringList titles;
    QObject::connect(editor->document(), &QTextDocument::contentsChanged, editor, [&] {
        titles << window->left_tabs->tabText(window->left_tabs->indexOf(editor));
    });
    wait_loaded(editor);
    // The highlighter's work runs on after the load: the line states of a document
    // coloured where shown, then the last screen coloured once it is shown.
    const QTextBlock last = editor->document()->lastBlock().previous();
    if (name.endsWith(QLatin1String(".py"))) {
        auto *python = qobject_cast<PythonHighlighter *>(editor->_highlighter);
        QVERIFY(python);
        QTRY_VERIFY_WITH_TIMEOUT(python->highlighting_done(), 60000);
        editor->moveCursor(QTextCursor::End);
        QTRY_VERIFY_WITH_TIMEOUT(!last.layout()->formats().isEmpty(), 60000);
    }
    QCoreApplication::processEvents();
    titles.removeDuplicates();
    QCOMPARE(titles, QStringList{name});
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(window->left_tabs->tabText(window->left_tabs->indexOf(editor)), name);
    QVERIFY(window->close());
    QVERIFY(window.prompter->requests.isEmpty());
}

void TestLoadCommands::savingInSlicesWritesTheSameBytes_data()
{
    QTest::addColumn<QString>("codec");
    for (const QString &codec : TextCodec::names())
        QTest::newRow(qPrintable(codec)) << codec;
}

void TestLoadCommands::savingInSlicesWritesTheSameBytes()
{
    // Save takes the text out a million characters at a time; a text of several slices,
    // with characters of every width placed across the slice edges, must come out as the
    // whole text encoded at once would.
    QFETCH(QString, codec);
    QString text;
    const QString pieces[] = {QStringLiteral("plain ascii words "), QString::fromUtf8("déjà vu € ß "),
                              QString::fromUtf8("😀🎉 "), QStringLiteral("\n"), QString::fromUtf8("\u00a0\u2028\u200b")};
    for (int i = 0; text.size() < 2600000; ++i)
        text += pieces[i % 5];
    SlicingWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, text);
    wait_loaded(editor);
    editor->encoding = codec;
    editor->path = dir->filePath(QStringLiteral("out.txt"));
    // The zero-width spaces are left out by the clean, and the check over all the slices
    // asks first; the single-byte codecs also lack the emoji.
    window.prompter->answers.enqueue(QMessageBox::Save);
    QVERIFY(window->_save_widget(editor));
    QCOMPARE(window.prompter->kinds(), QStringList{"question"});
    QVERIFY(window.prompter->requests.first().text.contains(QStringLiteral("zero-width")));
    const BytesResult expected = TextFile::encode_file(EditorMain::_normalize_line_endings(editor->document_text()), codec);
    QVERIFY(expected.ok);
    const QByteArray written = file_bytes(editor->path);
    QCOMPARE(written.size(), expected.bytes.size());
    QVERIFY(written == expected.bytes);
}

void TestLoadCommands::lossyQuestionCountsOverEverySlice()
{
    // The first character ASCII lacks lies past the first million characters; the count
    // and its line come from every slice the check reads.
    QString text;
    int lines = 0;
    while (text.size() < 1500000) {
        text += QStringLiteral("plain line\n");
        ++lines;
    }
    text += QString::fromUtf8("caf\u00e9 and na\u00efve\n\u00e9");
    SlicingWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs, text);
    wait_loaded(editor);
    editor->encoding = QStringLiteral("ascii");
    editor->path = dir->filePath(QStringLiteral("out.txt"));
    QVERIFY(!window->_save_widget(editor));   // nothing planned: Cancel
    QVERIFY(!QFileInfo::exists(editor->path));
    const QString question = window.prompter->requests.first().text;
    QVERIFY2(question.contains(QStringLiteral("3 characters cannot be written in ASCII")), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("on line %1").arg(lines + 1)), qPrintable(question));
}

void TestLoadCommands::editsLeaveALoadingDocumentAlone_data()
{
    QTest::addColumn<QString>("edit");
    for (const char *edit : {"select all, delete", "delete", "cut", "paste", "undo", "redo", "python mode",
                             "encoding"})
        QTest::newRow(edit) << QString::fromLatin1(edit);
}

// The document is read-only while it loads, but the window's commands reach it through
// their own cursors and settings: none of them may change it, and a save once it is in
// writes the file as it was.
void TestLoadCommands::editsLeaveALoadingDocumentAlone()
{
    QFETCH(QString, edit);
    const QString path = big_file(QStringLiteral("a.txt"), QByteArray(60, 'x'), 300000);
    const QByteArray before = file_bytes(path);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    SlicingWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.window.get()));
    CodeEditor *loading = window->_open_in_tabs(window->left_tabs, path);
    QTRY_COMPARE(QApplication::focusWidget(), loading);
    QVERIFY(loading->is_loading());
    if (edit == "select all, delete") {
        QTest::keyClick(loading, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(loading, Qt::Key_Delete);
    } else if (edit == "delete") {
        QTest::keyClick(loading, Qt::Key_Delete);
    } else if (edit == "cut") {
        QTest::keyClick(loading, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(loading, Qt::Key_X, Qt::ControlModifier);
    } else if (edit == "paste") {
        QTest::keyClick(loading, Qt::Key_V, Qt::ControlModifier);
    } else if (edit == "undo") {
        QTest::keyClick(loading, Qt::Key_Z, Qt::ControlModifier);
    } else if (edit == "redo") {
        QTest::keyClick(loading, Qt::Key_Y, Qt::ControlModifier);
    } else if (edit == "python mode") {
        window->mode_actions.value(QStringLiteral("Python"))->trigger();
    } else if (edit == "encoding") {
        window->encoding_action(QStringLiteral("latin-1"))->trigger();
    }
    QVERIFY(loading->is_loading());
    wait_loaded(loading);
    QVERIFY(!loading->document()->isModified());
    QCOMPARE(window->left_tabs->tabText(0), QStringLiteral("a.txt"));
    QCOMPARE(loading->encoding, QStringLiteral("utf-8"));
    QCOMPARE(loading->blockCount(), 300001);
    window->save_act->trigger();
    QVERIFY(file_bytes(path) == before);
}

QTEST_MAIN(TestLoadCommands)
#include "tst_loadcommands.moc"
