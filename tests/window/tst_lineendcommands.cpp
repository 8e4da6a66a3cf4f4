// The file's line endings through the window: the status label, the notice and its
// button, the Line Endings submenu, the setting that keeps them, and the bytes Save writes.
#include "editor/codeeditor.h"
#include "editor/documentnotice.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "text/textfile.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Two things are kept apart throughout: line_ending_label tells how the file's lines end, while
// the checked submenu entry and the editor's line_end tell what Save will write. They differ when
// a CR LF file is opened with the setting off. The tests make their own windows, because some must
// store a setting before the window exists or use two windows in turn.
class TestLineEndCommands : public QObject {
    Q_OBJECT
private slots:
    void init();

    void openingShowsTheFilesLineEndings_data();
    void openingShowsTheFilesLineEndings();
    void keepThenSaveWritesTheOriginalBytes();
    void saveWithoutKeepWritesLf();
    void submenuSetsWhatSaveWrites_data();
    void submenuSetsWhatSaveWrites();
    void settingKeepsLineEndings();
    void newDocumentGetsLf();
    void everyCodecAcrossSliceEdges_data();
    void everyCodecAcrossSliceEdges();

private:
    QString path(const QString &name) const { return QDir(dir->path()).filePath(name); }
    static void show_active(ScriptedWindow &w);
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

// 32 bytes in CR LF, the same text in 29 with LF.
const QByteArray crlfFile = "first line\r\nsecond line\r\nthird\r\n"_ba;
// Both texts are tied to numbers in the tests: the sizes in the Saved messages and the count of 3
// line ends in Save's question. Change them together.
const QByteArray lfFile = "first line\nsecond line\nthird\n"_ba;

// Sends the key to the native window, so that it reaches shortcuts and the focused widget as a
// typed key does. windowHandle() is null until the window has been created, so call show_active()
// first, and give the editor focus.
void press(EditorMain *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

// Finds an entry by its exact text. The callers trigger the result without a null check, so a
// changed label must be changed in the tests too.
QAction *line_end_action(EditorMain *window, const QString &label)
{
    for (QAction *action : window->line_end_menu->actions()) {
        if (action->text() == label)
            return action;
    }
    return nullptr;
}

// With nothing checked it returns a null string, so a comparison with a label fails instead of the
// test crashing.
QString checked_line_end(EditorMain *window)
{
    QAction *checked = window->line_end_group->checkedAction();
    return checked ? checked->text() : QString();
}

} // namespace

void TestLineEndCommands::init()
{
    // Two tests store keep_line_endings; without this the setting would carry over into the tests
    // after them.
    use_empty_test_settings();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Ctrl+S and typed keys need an active window, so tests that press keys call this before anything
// else is done with the window.
void TestLineEndCommands::show_active(ScriptedWindow &w)
{
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
}

// The button text names the ending that the notice offers to keep. In the last row the literal is
// split after \xa0, because the b that follows would otherwise be read as one more hex digit.
void TestLineEndCommands::openingShowsTheFilesLineEndings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("notice");   // empty: no notice
    QTest::addColumn<QString>("button");
    QTest::newRow("CR LF") << crlfFile << u"CRLF"_s << u"Lines end in CR LF in the file; Save writes LF."_s
                           << u"Keep CR LF"_s;
    QTest::newRow("CR") << "a\rb\rc"_ba << u"CR"_s << u"Lines end in CR in the file; Save writes LF."_s
                        << u"Keep CR"_s;
    QTest::newRow("LF") << lfFile << u"LF"_s << QString() << QString();
    // Two lines end in CR LF and one in LF, and "d" has no ending, so the counts are 2 and 1 and
    // the button offers the more frequent one.
    QTest::newRow("mixed") << "a\r\nb\r\nc\nd"_ba << u"Mixed"_s
                           << u"Lines end in CR LF (2) and LF (1) in the file; Save writes LF."_s << u"Keep CR LF"_s;
    // With another change opening made, the line-end sentence stands on a line of its own.
    QTest::newRow("CR LF and a no-break space")
        << "a\xc2\xa0" "b\r\n"_ba << u"CRLF"_s
        << u"Opening turned 1 no-break space into a space.\nSave writes spaces in their place.\n"
           u"Lines end in CR LF in the file; Save writes LF."_s
        << u"Keep CR LF"_s;
}

void TestLineEndCommands::openingShowsTheFilesLineEndings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, label);
    QFETCH(QString, notice);
    QFETCH(QString, button);
    ScriptedWindow w;
    QVERIFY(put_file(path("doc.txt"), bytes));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("doc.txt"));
    QVERIFY(editor);
    QCOMPARE(w->line_ending_label->text(), label);
    // The setting is off after init(), so LF is checked whatever the file holds.
    QCOMPARE(checked_line_end(w.window.get()), u"LF"_s);
    // Opening is no edit, even where Save would write other bytes than the file has.
    QVERIFY(!editor->document()->isModified());
    if (notice.isEmpty()) {
        // Both states count as no notice: none was made, or it is hidden.
        QVERIFY(!editor->_notice || editor->_notice->isHidden());
        return;
    }
    // The window is not shown in this test, so isVisible() would be false in any case; isHidden()
    // tells whether the notice itself was hidden.
    QVERIFY(editor->_notice && !editor->_notice->isHidden());
    QCOMPARE(editor->_notice->text(), notice);
    QCOMPARE(editor->_notice->line_end_button()->isHidden(), button.isEmpty());
    QCOMPARE(editor->_notice->line_end_button()->text(), button);
}

void TestLineEndCommands::keepThenSaveWritesTheOriginalBytes()
{
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("doc.txt"), crlfFile));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("doc.txt"));
    // The notice's button does the work of the submenu: it sets the editor's line_end, and the
    // submenu's check mark follows.
    QTest::mouseClick(editor->_notice->line_end_button(), Qt::LeftButton);
    QCOMPARE(editor->line_end, LineEnd::CrLf);
    QCOMPARE(checked_line_end(w.window.get()), u"CR LF"_s);
    // Save now writes what the file holds: nothing to save, and nothing left to tell.
    QVERIFY(!editor->document()->isModified());
    QVERIFY(editor->_notice->isHidden());
    editor->setFocus();
    press(w.window.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(file_bytes(path("doc.txt")), crlfFile);
    QCOMPARE(w.status(), u"✓ Saved: doc.txt (UTF-8, 32 bytes)"_s);
    // Nothing was asked, unlike in saveWithoutKeepWritesLf(), since the bytes stay the same.
    QVERIFY(w.prompter->requests.isEmpty());
    // An edit keeps the line end.
    QTest::keyClicks(editor, u"zero"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    press(w.window.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(file_bytes(path("doc.txt")), "zero\r\n"_ba + crlfFile);
    QCOMPARE(w->line_ending_label->text(), u"CRLF"_s);
}

void TestLineEndCommands::saveWithoutKeepWritesLf()
{
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("doc.txt"), crlfFile));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("doc.txt"));
    editor->setFocus();
    // Saving the unedited file would change its bytes: Save asks first, and Cancel, the
    // default, writes nothing.
    press(w.window.get(), Qt::Key_S, Qt::ControlModifier);
    // No answer was queued for this Save; the one request recorded is its question.
    QCOMPARE(w.prompter->requests.size(), 1);
    QVERIFY(w.prompter->requests.first().text.contains(u"its lines end in CR LF (3) in the file, and Save writes LF"_s));
    QCOMPARE(file_bytes(path("doc.txt")), crlfFile);
    // Queued before the second Ctrl+S, which asks again and this time goes through.
    w.prompter->answers.enqueue(QMessageBox::Save);
    press(w.window.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(file_bytes(path("doc.txt")), lfFile);
    QCOMPARE(w.status(), u"✓ Saved: doc.txt (UTF-8, 29 bytes)"_s);
    // The file's lines end in LF now; the notice has nothing more to say.
    QCOMPARE(w->line_ending_label->text(), u"LF"_s);
    QVERIFY(editor->_notice->isHidden());
}

// modified tells whether the choice makes Save write other bytes than the file holds, not whether
// the submenu was used. An LF file with CR LF chosen grows from 29 to 32 bytes, so it counts as
// modified with no text edited.
void TestLineEndCommands::submenuSetsWhatSaveWrites_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("LF file, CR LF chosen") << lfFile << u"CR LF"_s << true << crlfFile;
    QTest::newRow("LF file, CR chosen") << lfFile << u"CR"_s << true << "first line\rsecond line\rthird\r"_ba;
    // LF is already checked after opening, so choosing it again must not mark the document as
    // changed.
    QTest::newRow("LF file, LF again") << lfFile << u"LF"_s << false << lfFile;
    // Choosing the file's own ending back on an unedited document leaves nothing to save.
    QTest::newRow("CR LF file, CR LF chosen") << crlfFile << u"CR LF"_s << false << crlfFile;
    QTest::newRow("CR LF file, CR chosen") << crlfFile << u"CR"_s << true << "first line\rsecond line\rthird\r"_ba;
}

void TestLineEndCommands::submenuSetsWhatSaveWrites()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, choice);
    QFETCH(bool, modified);
    QFETCH(QByteArray, written);
    ScriptedWindow w;
    show_active(w);
    // The submenu stands in the Encoding menu: three exclusive, checkable choices and
    // the setting.
    QVERIFY(w->encoding_menu->actions().contains(w->line_end_menu->menuAction()));
    QStringList labels;
    for (QAction *action : w->line_end_menu->actions())
        labels << action->text();
    // The empty string is the separator between the three choices and the setting.
    QCOMPARE(labels, (QStringList{u"LF"_s, u"CR LF"_s, u"CR"_s, QString(),
                                  u"Keep the line endings of opened files"_s}));
    QVERIFY(w->line_end_group->isExclusive());

    QVERIFY(put_file(path("doc.txt"), file));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("doc.txt"));
    // The choice applies to the current tab, which is the one just opened.
    line_end_action(w.window.get(), choice)->trigger();
    QCOMPARE(checked_line_end(w.window.get()), choice);
    QCOMPARE(editor->document()->isModified(), modified);
    // The star in the tab's text must follow the modified state when the line ending alone has
    // changed.
    QCOMPARE(w->left_tabs->tabText(0), modified ? u"*doc.txt"_s : u"doc.txt"_s);
    editor->setFocus();
    press(w.window.get(), Qt::Key_S, Qt::ControlModifier);
    // In the rows with modified false, written equals file, so this holds whether or not Save
    // touches the disk.
    QCOMPARE(file_bytes(path("doc.txt")), written);
    QVERIFY(!editor->document()->isModified());
    // Each tab keeps its own choice: a second document shows its own.
    QVERIFY(put_file(path("other.txt"), lfFile));
    w->_open_in_tabs(w->left_tabs, path("other.txt"));
    QCOMPARE(checked_line_end(w.window.get()), u"LF"_s);
    // Changing tabs has to move the check mark back, though no document changed.
    w->left_tabs->setCurrentWidget(editor);
    QCOMPARE(checked_line_end(w.window.get()), choice);
}

void TestLineEndCommands::settingKeepsLineEndings()
{
    {
        // This window is gone at the closing brace, before the second is made, so the second can
        // know the setting from the store alone.
        ScriptedWindow w;
        QVERIFY(!w->keep_line_endings_act->isChecked());
        w->keep_line_endings_act->trigger();
        // Read through a separate QSettings with the names the window stores under. The window is
        // still open here, so the value must be stored at the toggle and not at closing.
        QSettings store(u"Ulvenmark"_s, u"Quillmire"_s);
        QCOMPARE(store.value(u"keep_line_endings"_s).toBool(), true);
    }
    // A new window reads the setting back and keeps a CR LF file byte for byte.
    ScriptedWindow w;
    show_active(w);
    QVERIFY(w->keep_line_endings_act->isChecked());
    QVERIFY(put_file(path("doc.txt"), crlfFile));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("doc.txt"));
    QCOMPARE(editor->line_end, LineEnd::CrLf);
    QCOMPARE(checked_line_end(w.window.get()), u"CR LF"_s);
    QCOMPARE(w->line_ending_label->text(), u"CRLF"_s);
    // Save writes the ending the file already has, so there is nothing to tell.
    QVERIFY(!editor->_notice || editor->_notice->isHidden());
    editor->setFocus();
    press(w.window.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(file_bytes(path("doc.txt")), crlfFile);
    // Mixed endings keep the most frequent, and the notice says so.
    QVERIFY(put_file(path("mixed.txt"), "a\r\nb\r\nc\nd"_ba));
    CodeEditor *mixed = w->_open_in_tabs(w->left_tabs, path("mixed.txt"));
    // CR LF leads by 2 to 1. Save would turn the one LF, after "c", into CR LF, which is why the
    // notice below appears even with the setting on.
    QCOMPARE(mixed->line_end, LineEnd::CrLf);
    QCOMPARE(mixed->_notice->text(), u"Lines end in CR LF (2) and LF (1) in the file; Save writes CR LF."_s);
    // CR LF is already what Save writes, so there is nothing left for the button to offer.
    QVERIFY(mixed->_notice->line_end_button()->isHidden());
    // Turned off again, it is stored off.
    w->keep_line_endings_act->trigger();
    QSettings store(u"Ulvenmark"_s, u"Quillmire"_s);
    QCOMPARE(store.value(u"keep_line_endings"_s).toBool(), false);
}

void TestLineEndCommands::newDocumentGetsLf()
{
    // Stored before the window is made, so that the window starts with the setting on.
    QSettings(u"Ulvenmark"_s, u"Quillmire"_s).setValue(u"keep_line_endings"_s, true);
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("doc.txt"), crlfFile));
    // A CR LF document is open and current when the new one is made; neither it nor the setting
    // may pass its ending on.
    w->_open_in_tabs(w->left_tabs, path("doc.txt"));
    QCOMPARE(w->line_ending_label->text(), u"CRLF"_s);
    w->file_new();
    CodeEditor *fresh = w->_current();
    QCOMPARE(fresh->line_end, LineEnd::Lf);
    QCOMPARE(w->line_ending_label->text(), u"LF"_s);
    QCOMPARE(checked_line_end(w.window.get()), u"LF"_s);
    QTest::keyClicks(fresh, u"one"_s);
    QTest::keyClick(fresh, Qt::Key_Return);
    QTest::keyClicks(fresh, u"two"_s);
    QTest::keyClick(fresh, Qt::Key_Return);
    // With a path set by hand, the new document is saved there; no file dialog answer is queued.
    fresh->path = path("new.txt");
    QVERIFY(w->_save_widget(fresh));
    QCOMPARE(file_bytes(path("new.txt")), "one\ntwo\n"_ba);
}

// The codec's name is both the row's name and its value. In the 16- and 32-bit codecs CR and LF
// must each become a whole code unit, in the codec's byte order.
void TestLineEndCommands::everyCodecAcrossSliceEdges_data()
{
    QTest::addColumn<QString>("codec");
    for (const char *codec : {"utf-8", "utf-8-sig", "utf-16", "utf-16-le", "utf-16-be", "utf-32", "utf-32-le",
                              "utf-32-be", "latin-1", "cp1252", "ascii", "iso-8859-1"})
        QTest::newRow(codec) << QString::fromLatin1(codec);
}

void TestLineEndCommands::everyCodecAcrossSliceEdges()
{
    // Save cuts the text into slices of about a million characters: lines of characters
    // one to four bytes wide in UTF-8, a surrogate pair among them, across several edges.
    QFETCH(QString, codec);
    QString text;
    // Six QString units, as the last character before the line feed is a surrogate pair; in UTF-8
    // its characters take 1, 2, 3, 4 and 1 bytes.
    const QString line = u"a\u00e9\u20ac\U0001F600\n"_s;
    // 2 * 1048576 + 5000 = 2102152 units, so the text runs past the second slice edge.
    while (text.size() < 2 * (1 << 20) + 5000)
        text += line + QString(text.size() % 13, u'b') + u"\n"_s;
    ScriptedWindow w;
    w->file_new();
    CodeEditor *editor = w->_current();
    editor->setPlainText(text);
    editor->encoding = codec;
    editor->path = path("big.txt");
    // The text holds bare LF; this choice makes Save turn each into CR LF, which adds characters
    // while the slices are written.
    line_end_action(w.window.get(), u"CR LF"_s)->trigger();
    // ASCII and the 8-bit codecs lack some of the characters: Save Anyway.
    w.prompter->answers.enqueue(QMessageBox::Save);
    QVERIFY(w->_save_widget(editor));
    // The expected bytes come from encoding the text in one call, with CR LF already put in, so a
    // line end or pair damaged at a slice edge shows as a difference. replace() works in place,
    // hence the copy.
    const BytesResult expected = TextFile::encode_file(QString(text).replace(u"\n"_s, u"\r\n"_s), codec);
    QVERIFY(expected.ok);
    const QByteArray written = file_bytes(path("big.txt"));
    // Sizes first, so that a lost or doubled character is reported as two numbers; the check below
    // then compares the contents without printing megabytes.
    QCOMPARE(written.size(), expected.bytes.size());
    QVERIFY(written == expected.bytes);
}

QTEST_MAIN(TestLineEndCommands)
#include "tst_lineendcommands.moc"
