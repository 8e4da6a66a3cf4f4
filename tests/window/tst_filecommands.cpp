/*
 * Drives the editor window's file commands (open, save, save as, closing a tab or the window)
 * against real files in a temporary folder, then compares the bytes on disk, the tab state and the
 * questions asked. A test builds a ScriptedWindow, queues answers in its prompter before the call
 * that will ask, and reads the recorded requests afterwards; where nothing is queued, the
 * expectations are those of a dialog turned down. Functions ending in _data supply rows that the
 * test of the same name fetches one at a time, and init gives each row a new folder. Tests that
 * mount, lock or set environment variables undo this before their own final checks, because a
 * failing check leaves the test function at once.
 */
#include "editor/codeeditor.h"
#include "editor/documentnotice.h"
#include "support/closeddocuments.h"
#include "support/killedsave.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTabBar>
#include <QTest>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// Qt Test calls the private slots in the order they are declared and gives init, cleanup and names
// ending in _data their special roles. A helper that must not run as a test belongs in the plain
// private section, as path() does.
class TestFileCommands : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row as well as before each test without rows; if a check
    // in it fails, the test itself is not run.
    void init();
    // Runs after a failed or skipped test too. The windows are locals of the test functions, so
    // they are already destroyed here, while dir lives on until the next init() replaces it.
    void cleanup() { free_closed_documents(); }

    void openDetectsAndDecodes_data();
    void openDetectsAndDecodes();
    void saveWritesExactBytes_data();
    void saveWritesExactBytes();
    void roundTripIsByteExact_data();
    void roundTripIsByteExact();
    void editedMarkedFileKeepsItsMark_data();
    void editedMarkedFileKeepsItsMark();
    void uneditedSaveThatChangesTheFileAsks_data();
    void uneditedSaveThatChangesTheFileAsks();
    void saveCleansButEditorKeepsText();
    void saveKeepsLineSeparator();
    void openedWithMessage_data();
    void openedWithMessage();
    void languageModeFromExtension_data();
    void languageModeFromExtension();
    void openIntoTargetPaneInDialogOrder();
    void openDialogCancelledChangesNothing();
    void openFailureShowsOpenError();
    void externalPaths();
    void manyExternalPathsOpenTheFirstOnly_data();
    void manyExternalPathsOpenTheFirstOnly();
    void openRefusesWhatIsNoRegularFile();
    void aFileThatFailsToReadIsNamed();
    void externalPathsThatCannotBeChecked();
    void saveUntitledGoesThroughSaveAs();
    void saveAsStartPath();
    void closeTabQuestion_data();
    void closeTabQuestion();
    void closeWindowAsksEveryTab();
    void closeWindowQuestion_data();
    void closeWindowQuestion();
    void closeWindowCancelledOnHiddenRightPane();
    void saveFaultsKeepTheFile_data();
    void saveFaultsKeepTheFile();
    void saveOnFullDiskKeepsTheFile();
    void saveOnImmutableFileKeepsIt();
    void saveInLockedFolderRewritesTheFileInPlace();
    void unknownDefaultEncoding();
    void saveKeepsPermissionsAndLinks();
    void saveKeepsTheFilesIdentity();
    void openOffersTheCopyOfAnUnfinishedSave_data();
    void openOffersTheCopyOfAnUnfinishedSave();

private:
    // Needs dir, so it may be called only after init(). It only joins names and neither creates
    // nor checks anything, which lets tests use it for files that must not exist.
    QString path(const QString &name) const { return QDir(dir->path()).filePath(name); }
    // Owns the folder and deletes it with its contents when replaced or destroyed. Anything that
    // resists deletion, such as a mount or an immutable file, has to be released before a test
    // ends.
    std::unique_ptr<QTemporaryDir> dir;
};

// The settings are reset before a test can build a window, because a window takes values such as
// default_encoding from them. Assigning dir also deletes the folder of the row before, so file
// names can be reused from row to row.
void TestFileCommands::init()
{
    use_empty_test_settings();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Taken together the rows fix an order of detection: a byte-order mark decides first, then valid
// UTF-8, then a UTF-16 guess for an even number of bytes, and latin-1 takes what is left.
void TestFileCommands::openDetectsAndDecodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty file") << QByteArray() << "utf-8" << "";
    QTest::newRow("mark only") << QByteArray::fromHex("efbbbf") << "utf-8-sig" << "";
    // Both kinds of line end become LF in the document: the CR LF after "a" gives one break, not
    // two, and the lone CR after "b" gives another.
    QTest::newRow("utf-8 with CRLF and lone CR") << QByteArray("a\r\nb\rc") << "utf-8" << "a\nb\nc";
    QTest::newRow("lone FF") << QByteArray::fromHex("ff") << "latin-1" << QString(QChar(0xFF));
    // Two bytes could be one UTF-16 unit, but read little-endian they give D841, a high surrogate
    // with no partner. The guess therefore fails and the bytes are read as latin-1.
    QTest::newRow("41 D8 ends in a broken surrogate") << QByteArray::fromHex("41d8") << "latin-1"
                                                      << QString::fromUtf8("A\xC3\x98");
    // Four bytes ending in E9 are not valid UTF-8, and the even length lets them pair up
    // little-endian: 63 61 becomes U+6163 and 66 E9 becomes U+E966. The wrong guess is expected
    // here; uneditedSaveThatChangesTheFileAsks covers what saving such a file does.
    QTest::newRow("cp1252 word taken as utf-16") << QByteArray::fromHex("636166e9") << "utf-16"
                                                 << QString::fromUtf16(u"\u6163\ue966");
    QTest::newRow("FF FE then utf-16le") << QByteArray::fromHex("fffe68006900") << "utf-16-le" << "hi";
    QTest::newRow("FE FF then utf-16be") << QByteArray::fromHex("feff00680069") << "utf-16-be" << "hi";
    // This mark begins with the same FF FE as the UTF-16 one, so the four-byte mark has to be
    // tried first. Otherwise the text would start with a NUL unit instead of "h".
    QTest::newRow("utf-32le mark") << QByteArray::fromHex("fffe000068000000") << "utf-32-le" << "h";
    QTest::newRow("utf-32be mark") << QByteArray::fromHex("0000feff00000068") << "utf-32-be" << "h";
    // Zero bytes are valid UTF-8, so without a mark the UTF-16 guess is never reached: 68 00 69 00
    // is read as four characters, and dropping the two NULs leaves "hi".
    QTest::newRow("ascii utf-16le without mark is utf-8 with NULs dropped")
        << QByteArray::fromHex("68006900") << "utf-8" << "hi";
    // Five bytes cannot be whole UTF-16 units, so the guess that catches the four-byte row above
    // does not apply here.
    QTest::newRow("bad utf-8 in odd length is latin-1") << QByteArray("caf\xe9!") << "latin-1"
                                                        << QString::fromUtf8("caf\xC3\xA9!");
}

// Besides codec and text, this checks that opening leaves a normal tab: bound to its path, titled
// with the file name, current, and opened without a question.
void TestFileCommands::openDetectsAndDecodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    QFETCH(QString, text);
    ScriptedWindow w;
    QVERIFY(put_file(path("f.txt"), bytes));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("f.txt"));
    QVERIFY(editor);
    QCOMPARE(editor->encoding, codec);
    QCOMPARE(editor->toPlainText(), text);
    QCOMPARE(editor->path, path("f.txt"));
    // Filling the document must not count as an edit, or closing an untouched file would ask to
    // save it.
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("f.txt"));
    QCOMPARE(w->_current(), editor);
    QVERIFY(w.prompter->requests.isEmpty());
}

// The editor in these rows was never loaded from a file, so the codec name alone decides about a
// mark: utf-8-sig, utf-16 and utf-32 write one, the names ending in -le and -be do not.
void TestFileCommands::saveWritesExactBytes_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("lossy");   // asked first, answered Save Anyway
    // The text is "a", e acute, euro sign, LF, and U+1D11E (outside the BMP).
    QTest::newRow("utf-8") << "utf-8" << QByteArray::fromHex("61c3a9e282ac0af09d849e") << false;
    QTest::newRow("utf-8-sig") << "utf-8-sig" << QByteArray::fromHex("efbbbf61c3a9e282ac0af09d849e") << false;
    // U+1D11E lies outside the BMP and takes two units, D834 DD1E, each stored low byte first. The
    // utf-16-be row has the same pair with the bytes of each unit swapped.
    QTest::newRow("utf-16") << "utf-16" << QByteArray::fromHex("fffe6100e900ac200a0034d81edd") << false;
    QTest::newRow("utf-16-le") << "utf-16-le" << QByteArray::fromHex("6100e900ac200a0034d81edd") << false;
    QTest::newRow("utf-16-be") << "utf-16-be" << QByteArray::fromHex("006100e920ac000ad834dd1e") << false;
    QTest::newRow("utf-32") << "utf-32"
                            << QByteArray::fromHex("fffe000061000000e9000000ac2000000a0000001ed10100") << false;
    QTest::newRow("utf-32-le") << "utf-32-le"
                               << QByteArray::fromHex("61000000e9000000ac2000000a0000001ed10100") << false;
    QTest::newRow("utf-32-be") << "utf-32-be"
                               << QByteArray::fromHex("00000061000000e9000020ac0000000a0001d11e") << false;
    // A character the codec lacks is written as one question mark (3F). The five characters stay
    // five bytes, so U+1D11E gives one mark although QString holds it as two units.
    QTest::newRow("ascii") << "ascii" << QByteArray::fromHex("613f3f0a3f") << true;
    QTest::newRow("latin-1") << "latin-1" << QByteArray::fromHex("61e93f0a3f") << true;
    QTest::newRow("iso-8859-1") << "iso-8859-1" << QByteArray::fromHex("61e93f0a3f") << true;
    // cp1252 has the euro sign at 80, so only the last character is lost here. One lost character
    // is enough for the question.
    QTest::newRow("cp1252") << "cp1252" << QByteArray::fromHex("61e9800a3f") << true;
}

// Saves the same text under the codec of the row and compares the whole file, the status line and
// the number of questions.
void TestFileCommands::saveWritesExactBytes()
{
    QFETCH(QString, codec);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, lossy);
    ScriptedWindow w;
    // Queued for lossy and lossless rows alike. Only a lossy row uses it up; for the others the
    // request count below shows that nothing was asked.
    w.prompter->answers.enqueue(QMessageBox::Save);
    CodeEditor *editor = w->_new_tab(w->left_tabs, QString::fromUtf8("a\xC3\xA9\xE2\x82\xAC\n\xF0\x9D\x84\x9E"));
    // Setting path and encoding by hand binds the tab without reading a file, so no detection and
    // no remembered mark can influence the bytes.
    editor->path = path("out.txt");
    editor->encoding = codec;
    QVERIFY(w->_save_widget(editor));
    QCOMPARE(file_bytes(path("out.txt")), bytes);
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("out.txt"));
    // The size is that of the encoded file, mark included, not the number of characters: the utf-8
    // row reports 11 bytes and the utf-8-sig row 14 for the same five characters.
    QCOMPARE(w.status(), QStringLiteral("✓ Saved: out.txt (%1, %2 bytes)")
                             .arg(codec.toUpper()).arg(bytes.size()));
    QCOMPARE(w.prompter->requests.size(), lossy ? 1 : 0);
    if (lossy)
        QCOMPARE(w.prompter->requests.first().title, QStringLiteral("Characters Will Be Lost"));
}

void TestFileCommands::roundTripIsByteExact_data()
{
    // Open, then Save unchanged: the file comes back byte for byte, its byte-order mark
    // included (the fixed-order codecs read it as a U+FEFF that opening removes, and
    // Save writes it back); a file without a mark gets none.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec");
    const QByteArray utf8 = QByteArray::fromHex("47727565c39f650ae282ac");
    QTest::newRow("utf-8") << utf8 << "utf-8";
    QTest::newRow("utf-8 with a mark") << QByteArray::fromHex("efbbbf47c3bc0a") << "utf-8-sig";
    QTest::newRow("latin-1") << QByteArray::fromHex("47fc6e") << "latin-1";
    QTest::newRow("utf-16-le with a mark") << QByteArray::fromHex("fffe4700fc000a00ac20") << "utf-16-le";
    QTest::newRow("utf-16-le with a mark, ascii text") << QByteArray::fromHex("fffe680069000a00") << "utf-16-le";
    QTest::newRow("utf-16-be with a mark") << QByteArray::fromHex("feff004700fc000a20ac") << "utf-16-be";
    QTest::newRow("utf-16-be with a mark, ascii text") << QByteArray::fromHex("feff00680069") << "utf-16-be";
    QTest::newRow("utf-32-le with a mark") << QByteArray::fromHex("fffe00004700000000f40100") << "utf-32-le";
    QTest::newRow("utf-32-be with a mark") << QByteArray::fromHex("0000feff000000470001f400") << "utf-32-be";
    // With no text at all the mark is the whole file, so an empty document must still write its
    // two bytes back.
    QTest::newRow("utf-16-le mark alone") << QByteArray::fromHex("fffe") << "utf-16-le";
}

// Checks the cycle twice over: the bytes after an unedited save, and then that a second window
// detects the same codec and text in the saved file.
void TestFileCommands::roundTripIsByteExact()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    ScriptedWindow w;
    QVERIFY(put_file(path("rt.txt"), bytes));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("rt.txt"));
    QVERIFY(editor);
    QCOMPARE(editor->encoding, codec);
    // The notice may not have been created at all, so the null test has to come before isHidden().
    QVERIFY(!editor->_notice || editor->_notice->isHidden());
    QVERIFY(w->_save_widget(editor));
    QCOMPARE(file_bytes(path("rt.txt")), bytes);
    QVERIFY(w.prompter->requests.isEmpty());
    // The program reads its own file as it read the first.
    ScriptedWindow again;
    // The first window stays alive beside this one, because the last comparison still reads the
    // text of its editor.
    CodeEditor *reread = again->_open_in_tabs(again->left_tabs, path("rt.txt"));
    QVERIFY(reread);
    QCOMPARE(reread->encoding, codec);
    QCOMPARE(reread->document()->toPlainText(), editor->document()->toPlainText());
}

// Each row types one "!" into the document, so the expected file is the original plus that
// character in the file's own unit size: two bytes for UTF-16, four for UTF-32, one for UTF-8.
void TestFileCommands::editedMarkedFileKeepsItsMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");   // after typing "!" at the end
    QTest::newRow("utf-16-le") << QByteArray::fromHex("fffe6800") << QByteArray::fromHex("fffe68002100");
    QTest::newRow("utf-16-be") << QByteArray::fromHex("feff0068") << QByteArray::fromHex("feff00680021");
    QTest::newRow("utf-32-le") << QByteArray::fromHex("fffe000068000000")
                               << QByteArray::fromHex("fffe00006800000021000000");
    QTest::newRow("utf-8") << QByteArray::fromHex("efbbbf68") << QByteArray::fromHex("efbbbf6821");
    QTest::newRow("no mark stays without") << QByteArray("h") << QByteArray("h!");
}

// The mark found on opening has to survive an edit, and has to go once the user picks another
// codec. The second half therefore expects the same two bytes in every row, whatever the file
// began as.
void TestFileCommands::editedMarkedFileKeepsItsMark()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
    ScriptedWindow w;
    QVERIFY(put_file(path("mark.txt"), bytes));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("mark.txt"));
    QVERIFY(editor);
    // Without this the "!" would be typed at the start of the document and the result would read
    // "!h".
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("!"));
    QVERIFY(w->_save_widget(editor));
    QCOMPARE(file_bytes(path("mark.txt")), saved);
    // Another codec chosen writes its own form, mark or none, as the table says.
    w->set_encoding(QStringLiteral("utf-8"));
    // The rows that had a mark lose it here, since plain utf-8 writes none. For the row that was
    // utf-8 without a mark the choice changes nothing.
    QVERIFY(w->_save_widget(editor));
    QCOMPARE(file_bytes(path("mark.txt")), QByteArray("h!"));
}

// Each row is a file that opening and saving alone would alter. The names column is the exact
// reason put into the question, so a change of wording or of singular and plural has to be made
// here too.
void TestFileCommands::uneditedSaveThatChangesTheFileAsks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("names");   // what the question says changes
    QTest::addColumn<QByteArray>("anyway");   // the file after Save Anyway
    // The four bytes come back unchanged behind a new two-byte mark, six bytes in all. The text is
    // intact, yet the file differs from what was read, so it must be asked about.
    QTest::newRow("even-length windows-1252 taken for utf-16")
        << QByteArray::fromHex("636166e9")
        << QStringLiteral("it was read as UTF-16 by a guess, and Save writes the byte-order mark FF FE before its bytes")
        << QByteArray::fromHex("fffe636166e9");
    // The length 3 is needed: built from the literal alone, the array would end at the NUL and
    // hold just "a".
    QTest::newRow("NUL bytes removed on opening") << QByteArray("a\0b", 3)
                                                  << QStringLiteral("opening removed 1 NUL byte, which the file still "
                                                                    "holds and Save leaves out")
                                                  << QByteArray("ab");
    // The literal is split because a hex escape takes as many hex digits as follow, and "b" is
    // one: written together, \x8Bb would be a single escape. The no-break space row is split for
    // the same reason.
    QTest::newRow("a zero-width space") << QByteArray("a\xE2\x80\x8B" "b")
                                        << QStringLiteral("opening removed 1 zero-width character, which the file "
                                                          "still holds and Save leaves out")
                                        << QByteArray("ab");
    QTest::newRow("no-break spaces") << QByteArray("a\xC2\xA0" "b\xC2\xA0")
                                     << QStringLiteral("2 no-break spaces are written as spaces") << QByteArray("a b ");
    QTest::newRow("lines ending in CR LF") << QByteArray("a\r\nb\r\n")
                                           << QStringLiteral("its lines end in CR LF (2) in the file, and Save writes LF")
                                           << QByteArray("a\nb\n");
    // One line end of each kind, so the three counts are 1 and the text also fixes the order in
    // which they are named: CR LF, LF, CR.
    QTest::newRow("mixed line ends") << QByteArray("a\r\nb\rc\n")
                                     << QStringLiteral("its lines end in CR LF (1), LF (1) and CR (1) in the file, "
                                                       "and Save writes LF")
                                     << QByteArray("a\nb\nc\n");
}

// Follows one file through four saves: refused, accepted, repeated, and saved under a new name.
// Requests are never cleared in between, so the counts are running totals.
void TestFileCommands::uneditedSaveThatChangesTheFileAsks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, names);
    QFETCH(QByteArray, anyway);
    ScriptedWindow w;
    QVERIFY(put_file(path("unedited.txt"), bytes));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("unedited.txt"));
    QVERIFY(editor);
    QVERIFY(!editor->document()->isModified());
    // Cancel, the default, writes nothing.
    w->file_save();
    QCOMPARE(w.prompter->requests.size(), 1);
    // Copied rather than referenced, because later saves append to the list of requests.
    const ScriptedPrompter::Request asked = w.prompter->requests.first();
    QCOMPARE(asked.title, QStringLiteral("File Will Change"));
    QCOMPARE(asked.text, QStringLiteral("Save will change unedited.txt although it was not edited: %1.\n\nSave anyway?")
                             .arg(names));
    QCOMPARE(asked.buttons, QMessageBox::Save | QMessageBox::Cancel);
    QCOMPARE(asked.defaultButton, QMessageBox::Cancel);
    // Refusing must leave the file as it was, not merely skip the status message, so the bytes are
    // compared with the original ones.
    QCOMPARE(file_bytes(path("unedited.txt")), bytes);
    // Save Anyway writes, and is the only question.
    w.prompter->answers.enqueue(QMessageBox::Save);
    w->file_save();
    // One refused and one accepted question make 2. A third would mean that Save asked twice for a
    // single command.
    QCOMPARE(w.prompter->requests.size(), 2);
    QCOMPARE(file_bytes(path("unedited.txt")), anyway);
    // The file is now what Save writes: saving again asks nothing and changes nothing.
    w->file_save();
    QCOMPARE(w.prompter->requests.size(), 2);
    QCOMPARE(file_bytes(path("unedited.txt")), anyway);
    // Saved as a new file, nothing on disk changes without an edit: no question either.
    w.prompter->saveAnswers.enqueue(path("copy.txt"));
    w->file_save_as();
    // The last request being the Save As dialog shows that no question followed it, although the
    // same document had to be asked about before.
    QCOMPARE(w.prompter->kinds().last(), QStringLiteral("save"));
    QCOMPARE(file_bytes(path("copy.txt")), anyway);
}

// What is written may differ from what the editor holds: the file loses the zero-width space and
// gets a plain space for the no-break one, while both characters stay in the document.
void TestFileCommands::saveCleansButEditorKeepsText()
{
    ScriptedWindow w;
    const QString text = QString::fromUtf16(u"a\u200Bb\u00A0c\r\nd");
    CodeEditor *editor = w->_new_tab(w->left_tabs);
    editor->textCursor().insertText(text);
    editor->path = path("clean.txt");
    QVERIFY(editor->document()->isModified());
    // Leaving out the zero-width space is asked first; the no-break space is not.
    w.prompter->answers.enqueue(QMessageBox::Save);
    QVERIFY(w->_save_widget(editor));
    // The document was edited, so the question is about the character left out and not the "File
    // Will Change" one used for untouched files.
    QCOMPARE(w.prompter->requests.size(), 1);
    QVERIFY(w.prompter->requests[0].text.startsWith(
        QStringLiteral("The text holds 1 zero-width character, which Save leaves out of the file.")));
    // From a, U+200B, b, U+00A0, c, CR LF, d the file keeps six bytes: the U+200B is gone, the
    // U+00A0 is a space, and CR LF is a single LF.
    QCOMPARE(file_bytes(path("clean.txt")), QByteArray("ab c\nd"));
    // toPlainText shows a no-break space as a space; the raw text still has it.
    QVERIFY(editor->document()->toRawText().contains(QChar(0x200B)));
    QVERIFY(editor->document()->toRawText().contains(QChar(0x00A0)));
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("clean.txt"));
}

void TestFileCommands::saveKeepsLineSeparator()
{
    // U+2028 is text, not a line break of the file: it must come back as it was read.
    ScriptedWindow w;
    const QByteArray bytes = QByteArray::fromHex("61e280a8620a63");
    QVERIFY(put_file(path("sep.txt"), bytes));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("sep.txt"));
    QVERIFY(editor);
    // The bytes hold a, U+2028, b, LF, c. Only the LF starts a new block, so there are two; three
    // would mean that the separator had been taken for a line end.
    QCOMPARE(editor->blockCount(), 2);
    QVERIFY(w->_save_widget(editor));
    // QTextDocument's toPlainText() turns U+2028 into a newline, so a save built on that call
    // alone would fail this comparison.
    QCOMPARE(file_bytes(path("sep.txt")), bytes);
}

// The message is expected only where the codec found is neither utf-8 nor the default. The latin-1
// file is therefore announced under a utf-8 default and silent under a latin-1 one, and a utf-8
// file is silent under both.
void TestFileCommands::openedWithMessage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("defaultEncoding");
    QTest::addColumn<QString>("message");
    QTest::newRow("utf-8 file") << QByteArray("plain") << "utf-8" << "";
    QTest::newRow("utf-8 file, other default") << QByteArray("plain") << "latin-1" << "";
    QTest::newRow("latin-1 file") << QByteArray("caf\xe9!") << "utf-8" << "Opened with LATIN-1 encoding";
    QTest::newRow("latin-1 file, latin-1 default") << QByteArray("caf\xe9!") << "latin-1" << "";
    QTest::newRow("utf-8-sig file") << QByteArray("\xef\xbb\xbfx") << "utf-8" << "Opened with UTF-8-SIG encoding";
}

void TestFileCommands::openedWithMessage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, defaultEncoding);
    QFETCH(QString, message);
    ScriptedWindow w;
    // Set before the file is opened, since the message depends on the default in force at that
    // moment.
    w->default_encoding = defaultEncoding;
    QVERIFY(put_file(path("m.txt"), bytes));
    QVERIFY(w->_open_in_tabs(w->left_tabs, path("m.txt")));
    QCOMPARE(w.status(), message);
}

// Only the last extension counts, in upper or lower case, so "archive.tar.py" is python. A name
// that is nothing but ".py" has no extension and stays plain text.
void TestFileCommands::languageModeFromExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mode");
    QTest::newRow("lower-case .py") << "script.py" << "python";
    QTest::newRow("upper-case .PY") << "SCRIPT.PY" << "python";
    QTest::newRow(".pyw") << "tool.pyw" << "python";
    QTest::newRow("whole name .py") << ".py" << "plain text";
    QTest::newRow("text file") << "notes.txt" << "plain text";
    QTest::newRow("two dots") << "archive.tar.py" << "python";
}

void TestFileCommands::languageModeFromExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, mode);
    ScriptedWindow w;
    // The content is the same Python line in each row, so a different mode can come only from the
    // name.
    QVERIFY(put_file(path(name), "x = 1\n"));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path(name));
    QVERIFY(editor);
    QCOMPARE(editor->mode(), mode);
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(w->left_tabs->tabText(0), name);
}

// Checks three things at once: files open in the pane of the target editor, keep the order the
// dialog returned, and the first file's folder becomes the next starting folder.
void TestFileCommands::openIntoTargetPaneInDialogOrder()
{
    ScriptedWindow w;
    const QString sub = path("sub");
    QVERIFY(QDir().mkpath(sub));
    QStringList files;
    // The order c, a, b is not alphabetical, so sorting would show up in the tab titles. Only
    // c.txt lies in the subfolder; as it comes first, the folder remembered tells whether the
    // first or the last file decided it.
    for (const QString &name : {QStringLiteral("c.txt"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
        const QString file = name == QLatin1String("c.txt") ? QDir(sub).filePath(name) : path(name);
        QVERIFY(put_file(file, name.toUtf8()));
        files << file;
    }
    w->right_tabs->show();
    CodeEditor *target = w->_new_tab(w->right_tabs);
    // The target editor selects the pane. It sits on the right, so opening into the left pane by
    // default would be noticed.
    w->_set_target_editor(target);
    w.prompter->openAnswers.enqueue(files);
    w->last_open_folder = dir->path();
    w->file_open();
    QCOMPARE(w.prompter->requests.size(), 1);
    QCOMPARE(w.prompter->requests[0].title, QStringLiteral("Open"));
    QCOMPARE(w.prompter->requests[0].text, dir->path());
    QCOMPARE(w.prompter->requests[0].filter, QStringLiteral("All Files (*.*)"));
    // The tab made above plus the three files; the new ones start at index 1.
    QCOMPARE(w->right_tabs->count(), 4);
    QCOMPARE(w->left_tabs->count(), 0);
    QCOMPARE(w->right_tabs->tabText(1), QStringLiteral("c.txt"));
    QCOMPARE(w->right_tabs->tabText(2), QStringLiteral("a.txt"));
    QCOMPARE(w->right_tabs->tabText(3), QStringLiteral("b.txt"));
    QCOMPARE(w->last_open_folder, sub);
    // Read through a fresh QSettings object, so this checks the stored value and not just the
    // window's member.
    QCOMPARE(QSettings(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire"))
                 .value(QStringLiteral("last_open_folder")).toString(),
             sub);
}

// No answer is queued, which stands for a cancelled dialog. The remembered folder stays as it was
// even though it does not exist; it is only withheld from the dialog.
void TestFileCommands::openDialogCancelledChangesNothing()
{
    ScriptedWindow w;
    w->last_open_folder = path("does-not-exist");
    w->file_open();
    QCOMPARE(w.prompter->requests.size(), 1);
    QCOMPARE(w.prompter->requests[0].text, QString());   // a missing folder is not offered
    QCOMPARE(w->left_tabs->count(), 0);
    QCOMPARE(w->last_open_folder, path("does-not-exist"));
}

void TestFileCommands::openFailureShowsOpenError()
{
    ScriptedWindow w;
    QVERIFY(put_file(path("good.txt"), "fine"));
    // The missing file comes first on purpose: if it came last, stopping at the first error would
    // go unnoticed.
    w.prompter->openAnswers.enqueue({path("missing.txt"), path("good.txt")});
    w->file_open();
    QCOMPARE(w.prompter->kinds(), (QStringList{"open", "critical"}));
    QCOMPARE(w.prompter->requests[1].title, QStringLiteral("Open Error"));
    QVERIFY(w.prompter->requests[1].text.contains(QStringLiteral("missing.txt")));
    // The failure does not stop the remaining file.
    QCOMPARE(w->left_tabs->count(), 1);
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("good.txt"));
}

// Paths handed in from outside follow other rules than the dialog: a file opens, a folder is
// passed over without a message, and a name that does not exist yet becomes an empty tab bound to
// it.
void TestFileCommands::externalPaths()
{
    ScriptedWindow w;
    QVERIFY(put_file(path("exists.txt"), "content"));
    QVERIFY(QDir().mkpath(path("folder")));
    QVERIFY(QFile::link(path("exists.txt"), path("link.txt")));
    w->right_tabs->show();
    // Puts the target editor on the right, so the checks below show that external paths go to the
    // left pane regardless of the target.
    w->_set_target_editor(w->_new_tab(w->right_tabs));
    w->_open_external_paths({path("exists.txt"), path("folder"), path("new.py"), path("link.txt")});
    // The link names the file already open: its tab is made current, no second one.
    QCOMPARE(w->left_tabs->count(), 2);
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("exists.txt"));
    QCOMPARE(w->left_tabs->tabText(1), QStringLiteral("new.py"));
    // new.py was opened after exists.txt and would be current if the link had been ignored. Index
    // 0 shows that the link, which came last, brought its file's tab forward.
    QCOMPARE(w->left_tabs->currentIndex(), 0);
    auto *fresh = qobject_cast<CodeEditor *>(w->left_tabs->widget(1));
    QCOMPARE(fresh->path, path("new.py"));
    QVERIFY(fresh->toPlainText().isEmpty());
    QVERIFY(!fresh->document()->isModified());
    // The .py name does not choose the python mode here, unlike in languageModeFromExtension,
    // where the file exists and is read.
    QCOMPARE(fresh->mode(), QStringLiteral("Plain Text"));
    // Binding a tab to a path must not create the file; that is left to the first save.
    QVERIFY(!QFileInfo::exists(path("new.py")));
    QVERIFY(w.prompter->requests.isEmpty());

    // Save writes the bound path without asking for a name.
    fresh->textCursor().insertText(QStringLiteral("print(1)"));
    // file_save() works on the target editor, which is still the one on the right, so the target
    // has to be moved first.
    w->_set_target_editor(fresh);
    w->file_save();
    QVERIFY(w.prompter->requests.isEmpty());
    QCOMPARE(file_bytes(path("new.py")), QByteArray("print(1)"));
}

// The first row sits exactly on the limit, where no box may appear. The other two go over it, once
// through external paths and once through the dialog, since both routes must stop at the same
// point.
void TestFileCommands::manyExternalPathsOpenTheFirstOnly_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("throughOpen");
    QTest::newRow("as many as open at once") << int(EditorMain::MaxTabsAtOnce) << false;
    QTest::newRow("2,000") << 2000 << false;
    QTest::newRow("2,000 chosen in File > Open") << 2000 << true;
}

void TestFileCommands::manyExternalPathsOpenTheFirstOnly()
{
    // Each tab costs Qt's tab bar a layout of all the others: thousands in one go would
    // freeze the window for minutes, so the first ones open and the box says how many
    // were left.
    QFETCH(int, count);
    QFETCH(bool, throughOpen);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << path(QStringLiteral("many-%1.txt").arg(i));
        // The file holds its own number as text, so an editor can be matched to its path and its
        // content below.
        QVERIFY(put_file(paths.last(), QByteArray::number(i)));
    }
    ScriptedWindow w;
    // A widget in a window that was never shown does not count as visible, so the check on the tab
    // bar needs this.
    w->show();
    if (throughOpen) {
        w.prompter->openAnswers.enqueue(paths);
        w->file_open();
        // With the dialog's own record gone, both routes leave the same list of requests and can
        // share the expectations below.
        w.prompter->requests.removeFirst();   // the file dialog's own
    } else {
        w->_open_external_paths(paths);
    }
    // The expected number of tabs is the smaller of the two, so the test follows the constant if
    // it changes. The cast gives qMin two arguments of one type.
    const int opened = qMin(count, int(EditorMain::MaxTabsAtOnce));
    QCOMPARE(w->left_tabs->count(), opened);
    QVERIFY(w->left_tabs->tabBar()->isVisible());
    // The first and last opened tabs are enough to show that the leading paths were taken, in
    // order; a shifted or reversed selection would put another number in one of them.
    for (int i : {0, opened - 1}) {
        auto *editor = qobject_cast<CodeEditor *>(w->left_tabs->widget(i));
        QCOMPARE(editor->path, paths[i]);
        QCOMPARE(editor->toPlainText(), QString::number(i));
    }
    if (count > opened) {
        QCOMPARE(w.prompter->kinds(), QStringList{"information"});
        QCOMPARE(w.prompter->requests[0].title, QStringLiteral("Open"));
        QCOMPARE(w.prompter->requests[0].text,
                 QStringLiteral("Opened the first %1 of %2 files; %3 were not opened.")
                     .arg(opened)
                     .arg(count)
                     .arg(count - opened));
    } else {
        QVERIFY(w.prompter->requests.isEmpty());
    }
}

// Such paths must be refused one by one with an error box, and must not keep the ordinary file at
// the end of the list from opening.
void TestFileCommands::openRefusesWhatIsNoRegularFile()
{
    // A FIFO used to block the open for good, /dev/zero to read until memory ran out.
    QVERIFY(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600) == 0);
    QVERIFY(put_file(path("good.txt"), "fine"));
    ScriptedWindow w;
    const QStringList chosen{path("pipe"), "/dev/zero", "/dev/urandom", path("good.txt")};
    w.prompter->openAnswers.enqueue(chosen);
    w->file_open();
    QCOMPARE(w.prompter->kinds(), (QStringList{"open", "critical", "critical", "critical"}));
    // Request 0 is the file dialog, so the error for chosen[0] is request 1, and so on up to the
    // third refused path.
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(w.prompter->requests[i].title, QStringLiteral("Open Error"));
        QVERIFY(w.prompter->requests[i].text.startsWith(QStringLiteral("Cannot read ") + chosen[i - 1]));
    }
    QVERIFY(w.prompter->requests[1].text.endsWith(QStringLiteral("Not a regular file (a FIFO)")));
    QVERIFY(w.prompter->requests[2].text.endsWith(QStringLiteral("Not a regular file (a character device)")));
    QCOMPARE(w->left_tabs->count(), 1);
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("good.txt"));
}

// Covers the case that a check of the file type cannot catch: the file opens, but reading it
// fails. The box must name the path and the system's reason, and no tab may be left behind.
void TestFileCommands::aFileThatFailsToReadIsNamed()
{
    // /proc/self/mem says it is a regular file and fails the first read.
    if (!QFileInfo::exists(QStringLiteral("/proc/self/mem")))
        QSKIP("no /proc on this system");
    // The window runs inside the test process, so /proc/self is this process. Reading starts at
    // offset 0, an address that is not mapped, and the kernel answers with an input/output error.
    ScriptedWindow w;
    w.prompter->openAnswers.enqueue({QStringLiteral("/proc/self/mem")});
    w->file_open();
    QCOMPARE(w.prompter->kinds(), (QStringList{"open", "critical"}));
    QCOMPARE(w.prompter->requests[1].title, QStringLiteral("Open Error"));
    QCOMPARE(w.prompter->requests[1].text, QStringLiteral("Cannot read /proc/self/mem: Input/output error"));
    QCOMPARE(w->left_tabs->count(), 0);
}

void TestFileCommands::externalPathsThatCannotBeChecked()
{
    // Only a path that surely names nothing becomes an empty bound tab; one whose
    // existence the system cannot tell gets the box, and a dead link is skipped.
    QVERIFY(QFile::link(path("loop-b"), path("loop-a")));
    QVERIFY(QFile::link(path("loop-a"), path("loop-b")));
    QVERIFY(QFile::link(path("nowhere.txt"), path("dead.txt")));
    // 304 characters, more than the 255 bytes that usual Linux file systems allow for one name, so
    // the lookup itself fails instead of reporting a missing file.
    const QString tooLong = path(QString(300, QLatin1Char('n')) + QStringLiteral(".txt"));
    ScriptedWindow w;
    w->_open_external_paths({path("loop-a"), tooLong, path("dead.txt"), path("fresh.txt")});
    // Four paths but two boxes: the dead link is passed over silently and fresh.txt is no error,
    // as it simply does not exist yet.
    QCOMPARE(w.prompter->kinds(), (QStringList{"critical", "critical"}));
    QCOMPARE(w.prompter->requests[0].title, QStringLiteral("Open Error"));
    QCOMPARE(w.prompter->requests[0].text,
             QStringLiteral("Cannot open %1: Too many levels of symbolic links").arg(path("loop-a")));
    QCOMPARE(w.prompter->requests[1].text, QStringLiteral("Cannot open %1: File name too long").arg(tooLong));
    QCOMPARE(w->left_tabs->count(), 1);
    QCOMPARE(qobject_cast<CodeEditor *>(w->left_tabs->widget(0))->path, path("fresh.txt"));
    // The dead link points here. Neither opening nor skipping the link may create its target.
    QVERIFY(!QFileInfo::exists(path("nowhere.txt")));
}

// Runs the same save twice, first with the Save As dialog cancelled and then answered. The
// cancelled run must return false and leave the tab unbound and modified, so that a caller about
// to close it knows the text is not saved.
void TestFileCommands::saveUntitledGoesThroughSaveAs()
{
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("draft"));
    QVERIFY(!w->_save_widget(editor));
    QCOMPARE(w.prompter->kinds(), QStringList{"save"});
    QCOMPARE(w.prompter->requests[0].title, QStringLiteral("Save As"));
    QCOMPARE(w.prompter->requests[0].text, QStringLiteral("Untitled.txt"));
    QVERIFY(editor->path.isEmpty());
    QVERIFY(editor->document()->isModified());

    // From here on the dialog returns a name, which becomes the path of the tab; its folder is
    // kept both in the window and in the settings.
    w.prompter->saveAnswers.enqueue(path("chosen.txt"));
    QVERIFY(w->_save_widget(editor));
    QCOMPARE(editor->path, path("chosen.txt"));
    QCOMPARE(file_bytes(path("chosen.txt")), QByteArray("draft"));
    QCOMPARE(w->last_save_folder, dir->path());
    QCOMPARE(QSettings(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire"))
                 .value(QStringLiteral("last_save_folder")).toString(),
             dir->path());
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("chosen.txt"));
}

// Shows which starting point wins: the document's own path, otherwise Untitled.txt in the last
// save folder, otherwise in the last open folder. The dialogs are cancelled, so one call does not
// alter what the next is offered.
void TestFileCommands::saveAsStartPath()
{
    ScriptedWindow w;
    QVERIFY(put_file(path("have.txt"), "x"));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("have.txt"));
    w->_save_as_widget(editor);
    QCOMPARE(w.prompter->requests.last().text, path("have.txt"));

    CodeEditor *fresh = w->_new_tab(w->left_tabs);
    w->last_open_folder = dir->path();
    w->_save_as_widget(fresh);
    QCOMPARE(w.prompter->requests.last().text, path("Untitled.txt"));
    QVERIFY(QDir().mkpath(path("saves")));
    // last_open_folder is still set, so the result below shows that the save folder takes
    // precedence.
    w->last_save_folder = path("saves");
    w->_save_as_widget(fresh);
    QCOMPARE(w.prompter->requests.last().text, QDir(path("saves")).filePath("Untitled.txt"));
}

// Only Save with a finished write, or Discard, may close the tab. The onDisk column always refers
// to doc.txt, which the untitled row creates but does not open.
void TestFileCommands::closeTabQuestion_data()
{
    QTest::addColumn<bool>("untitled");
    QTest::addColumn<QList<int>>("answers");   // question answer, then Save As file name or none
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::newRow("save") << false << QList<int>{QMessageBox::Save} << true << QByteArray("old+new");
    QTest::newRow("discard") << false << QList<int>{QMessageBox::Discard} << true << QByteArray("old");
    QTest::newRow("cancel") << false << QList<int>{QMessageBox::Cancel} << false << QByteArray("old");
    // Escape is none of the three buttons offered. It stands for a box closed without a choice and
    // must keep the tab, as Cancel does.
    QTest::newRow("box closed") << false << QList<int>{QMessageBox::Escape} << false << QByteArray("old");
    QTest::newRow("save untitled, save as cancelled") << true << QList<int>{QMessageBox::Save} << false
                                                      << QByteArray("old");
}

void TestFileCommands::closeTabQuestion()
{
    QFETCH(bool, untitled);
    QFETCH(QList<int>, answers);
    QFETCH(bool, closes);
    QFETCH(QByteArray, onDisk);
    ScriptedWindow w;
    QVERIFY(put_file(path("doc.txt"), "old"));
    // Both branches reach the same question; only the name shown in it and the way Save continues
    // differ.
    CodeEditor *editor = untitled ? w->_new_tab(w->left_tabs) : w->_open_in_tabs(w->left_tabs, path("doc.txt"));
    editor->moveCursor(QTextCursor::End);
    editor->textCursor().insertText(QStringLiteral("+new"));
    for (int answer : answers)
        w.prompter->answers.enqueue(QMessageBox::StandardButton(answer));
    w->_close_tab_with_prompt(w->left_tabs, 0);
    QCOMPARE(w->left_tabs->count(), closes ? 0 : 1);
    QCOMPARE(file_bytes(path("doc.txt")), onDisk);
    const ScriptedPrompter::Request &question = w.prompter->requests.first();
    QCOMPARE(question.kind, QStringLiteral("question"));
    QCOMPARE(question.title, QStringLiteral("Save Changes?"));
    QCOMPARE(question.text, QStringLiteral("\"%1\" has unsaved changes.\n\nSave before closing?")
                                .arg(untitled ? "Untitled" : "doc.txt"));
    QCOMPARE(question.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    QCOMPARE(question.defaultButton, QMessageBox::Save);
    // The editor is looked at only when its tab stayed open; after a close the pointer is not to
    // be relied on.
    if (!closes)
        QVERIFY(editor->document()->isModified());
}

// Three tabs but two questions: the unmodified one is skipped, and the right pane is asked about
// as well as the left. Both must be settled before close() returns true.
void TestFileCommands::closeWindowAsksEveryTab()
{
    ScriptedWindow w;
    w->_new_tab(w->left_tabs, QStringLiteral("one"));
    w->_new_tab(w->left_tabs);                      // unmodified: not asked
    w->_new_tab(w->right_tabs, QStringLiteral("two"));
    w.prompter->answers.enqueue(QMessageBox::Discard);
    w.prompter->answers.enqueue(QMessageBox::Discard);
    QVERIFY(w->close());
    QCOMPARE(w.prompter->kinds(), (QStringList{"question", "question"}));
    QVERIFY(QSettings(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire")).contains("geometry"));
}

// The same choices as for a single tab, now deciding about the whole window. Cancelling the Save
// As dialog that follows Save has to keep the window open too.
void TestFileCommands::closeWindowQuestion_data()
{
    QTest::addColumn<bool>("untitled");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::newRow("save") << false << int(QMessageBox::Save) << true << QByteArray("old+new");
    QTest::newRow("discard") << false << int(QMessageBox::Discard) << true << QByteArray("old");
    QTest::newRow("cancel") << false << int(QMessageBox::Cancel) << false << QByteArray("old");
    QTest::newRow("save untitled, save as cancelled") << true << int(QMessageBox::Save) << false
                                                      << QByteArray("old");
}

void TestFileCommands::closeWindowQuestion()
{
    QFETCH(bool, untitled);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(QByteArray, onDisk);
    QVERIFY(put_file(path("doc.txt"), "old"));
    ScriptedWindow w;
    // Shown first, because the later check on isVisible() says something about closing only if the
    // window was visible before.
    w->show();
    CodeEditor *editor = untitled ? w->_new_tab(w->left_tabs) : w->_open_in_tabs(w->left_tabs, path("doc.txt"));
    editor->moveCursor(QTextCursor::End);
    editor->textCursor().insertText(QStringLiteral("+new"));
    w.prompter->answers.enqueue(QMessageBox::StandardButton(answer));
    QCOMPARE(w->close(), closes);
    QCOMPARE(w->isVisible(), !closes);
    QCOMPARE(file_bytes(path("doc.txt")), onDisk);
    QCOMPARE(w.prompter->requests.first().title, QStringLiteral("Save Changes?"));
    // init() starts from empty settings, so the key can come only from this close. A refused close
    // must not store the window geometry.
    QCOMPARE(QSettings(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire")).contains("geometry"), closes);
}

// A modified document in a pane the user cannot see must still be asked about, and refusing there
// must undo nothing and lose nothing.
void TestFileCommands::closeWindowCancelledOnHiddenRightPane()
{
    ScriptedWindow w;
    w->show();
    w->_new_tab(w->left_tabs, QStringLiteral("left"));
    CodeEditor *hidden = w->_new_tab(w->right_tabs, QStringLiteral("right"));
    QVERIFY(w->right_tabs->isHidden());
    // The answers are used in the order of the questions: Discard goes to the left tab and Cancel
    // to the right one.
    w.prompter->answers.enqueue(QMessageBox::Discard);
    w.prompter->answers.enqueue(QMessageBox::Cancel);
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QCOMPARE(w.prompter->requests.size(), 2);
    // The two quotation marks and the eight letters between them make the ten characters compared.
    QCOMPARE(w.prompter->requests[1].text.left(10), QStringLiteral("\"Untitled\""));
    // The left tab was answered with Discard, yet it must still be there: tabs may go only after
    // the last question has been settled.
    QCOMPARE(w->left_tabs->count(), 1);
    QCOMPARE(w->right_tabs->count(), 1);
    QVERIFY(hidden->document()->isModified());
    QVERIFY(!QSettings(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire")).contains("geometry"));
}

namespace {

// Expects no request recorded before the call and the editor in the first left tab. A failed check
// returns from this helper only, so the calling test carries on and can still unmount or unlock
// what it set up.
void expect_save_error(ScriptedWindow &w, CodeEditor *editor)
{
    QVERIFY(!w->_save_widget(editor));
    QCOMPARE(w.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(w.prompter->requests[0].title, QStringLiteral("Save Error"));
    QVERIFY2(w.prompter->requests[0].text.startsWith(QStringLiteral("Failed to save file:\n")),
             qPrintable(w.prompter->requests[0].text));
    // The fixed opening is 21 characters long, so more than 22 requires a reason of at least two
    // characters after it.
    QVERIFY(w.prompter->requests[0].text.size() > 22);
    QVERIFY(editor->document()->isModified());
    QVERIFY(w->left_tabs->tabText(0).startsWith(QLatin1Char('*')));
}

} // namespace

// Three paths that cannot be written for different reasons. They fail for root as well, unlike a
// file that merely lacks write permission.
void TestFileCommands::saveFaultsKeepTheFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("parent is a regular file") << "plain.txt/inner.txt";
    QTest::newRow("path is an existing folder") << "folder";
    QTest::newRow("name too long") << QString(300, QLatin1Char('n')) + QStringLiteral(".txt");
}

void TestFileCommands::saveFaultsKeepTheFile()
{
    QFETCH(QString, target);
    QVERIFY(put_file(path("plain.txt"), "keep me"));
    QVERIFY(QDir().mkpath(path("folder")));
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("new content"));
    editor->path = path(target);
    expect_save_error(w, editor);
    QCOMPARE(file_bytes(path("plain.txt")), QByteArray("keep me"));
    QVERIFY(QFileInfo(path("folder")).isDir());
    // The listing includes hidden entries, so a leftover temporary file would appear. The default
    // order is by name, which is why folder comes before plain.txt.
    QCOMPARE(QDir(dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             (QStringList{"folder", "plain.txt"}));
}

namespace {

// True only if the program started, ended within 20 seconds by itself and returned 0. A program
// that is not installed gives false, which the callers use to skip a test. The exit code has
// meaning only after a normal exit, so that is tested first.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

} // namespace

void TestFileCommands::saveOnFullDiskKeepsTheFile()
{
    const QString mount = path("small");
    QVERIFY(QDir().mkpath(mount));
    // The user is checked first, so no mount is tried without root. The file system holds 64 KB:
    // the 20,000 original bytes fit, the 200,000 new ones cannot.
    if (geteuid() != 0 || !run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mount}))
        QSKIP("mounting a small tmpfs needs root and a kernel that lets this sandbox mount");
    const QString file = QDir(mount).filePath(QStringLiteral("doc.txt"));
    QByteArray original(20000, 'o');
    QVERIFY(put_file(file, original));
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs, QString(200000, QLatin1Char('n')));
    editor->path = file;
    expect_save_error(w, editor);
    // File and listing are read while the file system is still mounted, since umount takes both
    // away. The checks come after it, so a failing one cannot leave the mount behind.
    const QByteArray after = file_bytes(file);
    const QStringList left = QDir(mount).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    run(QStringLiteral("umount"), {mount});
    // Comparing sizes first makes a truncated file show up as two numbers; the content is then
    // compared as a whole.
    QCOMPARE(after.size(), original.size());
    QVERIFY(after == original);
    QCOMPARE(left, QStringList{"doc.txt"});   // no temporary file left behind
}

void TestFileCommands::saveOnImmutableFileKeepsIt()
{
    const QString file = path("locked.txt");
    QVERIFY(put_file(file, "locked"));
    // An immutable file can be neither written, renamed over nor removed, not even by root, so
    // both rewriting in place and replacing the file must fail.
    if (!run(QStringLiteral("chattr"), {"+i", file}))
        QSKIP("chattr +i is not available here (needs root and a file system with attributes)");
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("changed"));
    editor->path = file;
    expect_save_error(w, editor);
    const QByteArray after = file_bytes(file);
    // Cleared before the checks, because the temporary folder cannot be deleted while it holds an
    // immutable file.
    run(QStringLiteral("chattr"), {"-i", file});
    QCOMPARE(after, QByteArray("locked"));
    QCOMPARE(QDir(dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"locked.txt"});
}

void TestFileCommands::saveInLockedFolderRewritesTheFileInPlace()
{
    // The file may be written but its folder takes no new entry, so there is no room for
    // the temporary file beside it: the file is rewritten in place, its original kept
    // meanwhile in a folder of the user's own, and nothing is left in either.
    const QString folder = path("locked");
    QVERIFY(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("inside.txt"));
    QVERIFY(put_file(file, "original"));
    // Remembers the inode number. If it is the same after the save, the file was rewritten; a new
    // file put in its place would have another one.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
    // On a folder this attribute forbids adding, removing or renaming entries, while files already
    // inside can still be written.
    if (!run(QStringLiteral("chattr"), {"+i", folder}))
        QSKIP("chattr +i is not available here (needs root and a file system with attributes)");
    const QString spare = path("spare");
    QVERIFY(QDir().mkpath(spare));
    // Both variables point to the same empty folder, so a copy placed under either one lands where
    // the last lines search. They hold for the whole process and are therefore unset before the
    // first check that could end the test.
    qputenv("TMPDIR", QFile::encodeName(spare));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(spare));
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("replacement"));
    editor->path = file;
    // The result is kept and checked later, since a failing check at this point would leave the
    // folder locked.
    const bool saved = w->_save_widget(editor);
    const QByteArray after = file_bytes(file);
    const QStringList entries = QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    run(QStringLiteral("chattr"), {"-i", folder});
    qunsetenv("TMPDIR");
    qunsetenv("XDG_CACHE_HOME");
    QVERIFY(saved);
    QVERIFY(w.prompter->requests.isEmpty());
    QCOMPARE(after, QByteArray("replacement"));
    struct stat now {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &now), 0);
    QCOMPARE(now.st_ino, before.st_ino);
    QCOMPARE(entries, QStringList{"inside.txt"});
    QVERIFY(!editor->document()->isModified());
    // Searches subfolders and hidden names too, but only for files: an empty folder left behind
    // would be accepted.
    QDirIterator copies(spare, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY(!copies.hasNext());
}

void TestFileCommands::unknownDefaultEncoding()
{
    {
        // The block ends the life of this QSettings object, which writes the value out before the
        // window below reads it.
        QSettings store(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire"));
        store.setValue(QStringLiteral("default_encoding"), QStringLiteral("klingon-8"));
    }
    ScriptedWindow w;
    QCOMPARE(w->default_encoding, QStringLiteral("klingon-8"));
    // A path the editor cannot read falls back to the default codec and reports an error.
    QVERIFY(!w->_open_in_tabs(w->left_tabs, dir->path()));
    QCOMPARE(w.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(w.prompter->requests[0].title, QStringLiteral("Open Error"));
    QCOMPARE(w->left_tabs->count(), 0);
    // expect_save_error wants its own error to be the only request, so the one from the failed
    // open has to be removed.
    w.prompter->requests.clear();

    // A document bound to a new path keeps the unknown codec and its save fails before
    // anything is written.
    w->_open_external_paths({path("never.txt")});
    auto *editor = qobject_cast<CodeEditor *>(w->left_tabs->widget(0));
    QCOMPARE(editor->encoding, QStringLiteral("klingon-8"));
    editor->textCursor().insertText(QStringLiteral("text"));
    expect_save_error(w, editor);
    QVERIFY(w.prompter->requests[0].text.contains(QStringLiteral("klingon-8")));
    // An unknown codec has to be noticed before the target is opened for writing, or an empty file
    // would be left here.
    QVERIFY(!QFileInfo::exists(path("never.txt")));
}

void TestFileCommands::saveKeepsPermissionsAndLinks()
{
    QVERIFY(put_file(path("real.txt"), "before"));
    QVERIFY(QFile::setPermissions(path("real.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                                        | QFile::WriteUser | QFile::ReadGroup));
    // Read back from the system instead of comparing with the flags set above, because on Unix the
    // User flags are worked out from the Owner, Group or Other bits that apply to the current
    // user.
    const QFile::Permissions before = QFile::permissions(path("real.txt"));
    QVERIFY(QFile::link(path("real.txt"), path("alias.txt")));
    ScriptedWindow w;
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("alias.txt"));
    QVERIFY(editor);
    // With everything selected, the insertion replaces the old text instead of adding to it.
    editor->selectAll();
    editor->textCursor().insertText(QStringLiteral("after"));
    QVERIFY(w->_save_widget(editor));
    // Moving a new file onto the path that was opened would have replaced the link with a regular
    // file and left real.txt with its old text.
    QVERIFY(QFileInfo(path("alias.txt")).isSymLink());
    QCOMPARE(file_bytes(path("real.txt")), QByteArray("after"));
    QCOMPARE(QFile::permissions(path("real.txt")), before);
    // The message uses the name that was opened, not the link's target.
    QCOMPARE(w.status(), QStringLiteral("✓ Saved: alias.txt (UTF-8, 5 bytes)"));
}

void TestFileCommands::saveKeepsTheFilesIdentity()
{
    // Save used to put a new file in the old one's place: the other hard link kept the
    // old text, and the set-user-ID bit and the extended attribute were gone.
    const QString file = path("script.py");
    const QByteArray name = QFile::encodeName(file);
    QVERIFY(put_file(file, "print(0)"));
    // 04750 is the set-user-ID bit on top of rwxr-x---. On Linux a write by an ordinary user
    // clears that bit, so writing into the same file is not enough to keep it.
    QCOMPARE(::chmod(name.constData(), 04750), 0);
    // Not every file system takes user attributes, so a failure here only leaves out the matching
    // check at the end. The value is stored as four bytes without a terminator.
    const bool tagged = ::setxattr(name.constData(), "user.note", "kept", 4, 0) == 0;
    QCOMPARE(::link(name.constData(), QFile::encodeName(path("other-name.py")).constData()), 0);
    ScriptedWindow w;
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, file);
    QVERIFY(editor);
    editor->selectAll();
    editor->textCursor().insertText(QStringLiteral("print(1)"));
    QVERIFY(w->_save_widget(editor));
    // Read through the second name: it shows the new text only if the shared file itself was
    // written.
    QCOMPARE(file_bytes(path("other-name.py")), QByteArray("print(1)"));
    struct stat info;
    QCOMPARE(::stat(name.constData(), &info), 0);
    // The mask removes the file type from st_mode and keeps the permission bits with the three
    // special ones above them.
    QCOMPARE(info.st_mode & 07777, mode_t(04750));
    QCOMPARE(info.st_nlink, nlink_t(2));
    if (tagged) {
        char value[8] = {};
        // getxattr returns the length of the value, so 4 means that "kept" is still there in full
        // size.
        QCOMPARE(::getxattr(name.constData(), "user.note", value, sizeof value), ssize_t(4));
    }
    QCOMPARE(QDir(dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             (QStringList{"other-name.py", "script.py"}));
    QCOMPARE(w.status(), QStringLiteral("✓ Saved: script.py (UTF-8, 8 bytes)"));
}

// chunks is 20 for a save stopped midway, 0 for one stopped before any new text was written, and
// -1 for one that finished. Only the first leaves a file that differs from its copy.
void TestFileCommands::openOffersTheCopyOfAnUnfinishedSave_data()
{
    QTest::addColumn<int>("chunks");    // written when the save was killed
    QTest::addColumn<bool>("accept");   // the offer taken, or the copy kept
    QTest::newRow("torn, restored") << 20 << true;
    QTest::newRow("torn, copy kept") << 20 << false;
    QTest::newRow("nothing written, copy removed") << 0 << true;
    QTest::newRow("saved, nothing to offer") << -1 << false;
}

void TestFileCommands::openOffersTheCopyOfAnUnfinishedSave()
{
    // A save rewriting a hard-linked 4 MB file in place is killed (SIGKILL) part-way;
    // opening the file then offers to restore it from the copy beside it, or to remove
    // the copy when the file equals it.
    QFETCH(int, chunks);
    QFETCH(bool, accept);
    const QString file = path("doc.txt");
    QByteArray original;
    // Adds numbered lines until the content reaches 4,194,304 bytes. As the lines differ, a piece
    // put back at the wrong place would not go unnoticed.
    for (int i = 0; original.size() < (4 << 20); ++i)
        original += "line " + QByteArray::number(i) + " of the original\n";
    QVERIFY(put_file(file, original));
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("other.txt")).constData()), 0);
    // Nine bytes times 10,000 make a chunk of 90,000, so 20 chunks cover 1,800,000 bytes, less
    // than half of the original.
    const QByteArray chunk = QByteArray("new text\n").repeated(10000);
    bool inPlace = false;
    QVERIFY(kill_save_at(file, chunk, 40, chunks, &inPlace));   // before any window exists
    // The remaining checks make sense only for a save that wrote into the existing file; the
    // second hard link is there to bring that about.
    QVERIFY(inPlace);
    const QByteArray left = file_bytes(file);
    // Confirms the starting state: the file is untouched only if no chunk was written. The torn
    // and the finished save both differ from the original.
    QCOMPARE(left == original, chunks == 0);

    ScriptedWindow w;
    if (accept)
        w.prompter->answers.enqueue(QMessageBox::Yes);
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, file);
    QVERIFY(editor);
    // Opening returns before a file of this size is fully loaded, so the content must not be
    // compared until loading has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!editor->is_loading(), 60000);
    const QStringList entries = QDir(dir->path()).entryList(QDir::NoDotAndDotDot | QDir::Files | QDir::Hidden);
    // After a finished save there is no copy, so the request checks below do not apply; it is
    // enough that nothing was asked and that just the two names of the file remain.
    if (chunks < 0) {
        QVERIFY(w.prompter->requests.isEmpty());
        QCOMPARE(entries, (QStringList{"doc.txt", "other.txt"}));
        return;
    }
    QCOMPARE(w.prompter->kinds(), QStringList{"backup"});
    const auto &asked = w.prompter->requests[0];
    QCOMPARE(asked.title, QStringLiteral("Unfinished Save"));
    QCOMPARE(asked.defaultButton, QMessageBox::Cancel);
    QVERIFY2(asked.text.startsWith(QStringLiteral("doc.txt has a copy of its earlier content beside it "
                                                  "(doc.txt.quillmire-backup-")),
             qPrintable(asked.text));
    // For this kind of request the filter field carries the label of the accepting button:
    // removing is offered when file and copy are equal, restoring when they differ.
    QCOMPARE(asked.filter, chunks == 0 ? QStringLiteral("Remove Copy") : QStringLiteral("Restore"));
    QVERIFY(asked.text.contains(chunks == 0 ? QStringLiteral("The file is complete")
                                            : QStringLiteral("The file may be incomplete")));
    // Accepting leaves the two linked names, as the copy is gone after a restore and after a
    // removal alike. Declining keeps the copy as a third file.
    QCOMPARE(entries.size(), accept ? 2 : 3);
    // The file is the original again after a restore, and it never changed when no chunk was
    // written. Only the torn file whose offer was declined still differs.
    QCOMPARE(file_bytes(file) == original, accept || chunks == 0);
    // Restoring has to write into the same file as well; a new file in its place would leave
    // other.txt with the torn content.
    QCOMPARE(file_bytes(path("other.txt")), file_bytes(file));
    // The tab shows what the file holds now, unmodified.
    QCOMPARE(editor->document_text().toUtf8() == original, accept || chunks == 0);
    QVERIFY(!editor->document()->isModified());
}

// Provides main() with an application object and runs the slots of the class. As the class is
// declared in a .cpp file, its meta-object code has to be included here, after the declaration.
QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
