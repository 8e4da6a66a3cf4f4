/*
 * Checks the window's commands for garbled text, leftover control characters and encoding
 * diagnostics, from the menu entry down to the bytes a save writes. A test queues answers and
 * dialog scripts on the window's prompter, calls the command, then compares the recorded requests,
 * the status text and the document. The order matters: the script runs inside the command, while
 * the dialog exists, so queues are filled before the call and dialog values are copied into locals
 * for comparison afterwards. The files live in a temporary folder that is made anew for each test.
 * One test uses no scripts and answers real modal dialogs from a timer instead.
 */
#include "editor/codeeditor.h"
#include "support/garbled.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "window/encodingdiagnosticsdialog.h"
#include "window/garbledpreviewdialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// The repair commands through the window: the preview dialog and the diagnostics list
// are the real dialogs, built by the commands and driven by scripts that click in them.
class TestRepairCommands : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls a slot of this name before each test function, and again for each data row, so
    // rows share neither files nor settings.
    void init();

    void actionsAndMenus();
    void previewNeedsASavedDocument();
    // Qt Test pairs slots by name: this one fills the table, and the slot without the _data suffix
    // then runs once per row. Renaming one of the two without the other breaks the pair.
    void previewAsksAboutUnsavedChanges_data();
    void previewAsksAboutUnsavedChanges();
    void previewRowsAndPreselection_data();
    void previewRowsAndPreselection();
    void previewShowsTwoThousandCharacters_data();
    void previewShowsTwoThousandCharacters();
    void cleanedRowSurvivesAChangeOfRow();
    void cleanedPreviewIsAppliedAsModified();
    void acceptingUtf16LeReportsUtf16AndSavesWithoutMark();
    void acceptingWithoutCleaningLeavesTheDocumentUnmodified();
    void cancelLeavesTheDocumentAsItWas();
    void unreadableFileGivesAnEmptyList();
    void bestReadingIsMarked();
    void repairPlanIsOfferedAndApplied();
    void noRepairPlanForCleanText();
    void bestReadingIsTheOneThePlanExplains();

    void previewRunsModallyWithTheProgramsPrompter();
    void failedApplyShowsTheError();
    void planSeenInABigFilesStartIsCheckedWhenApplied();
    void removeArtifactsMessages();
    void removeArtifactsRemovesFormFeeds();
    void removeArtifactsTakesInvisibleCharacters();
    void removeArtifactsAnsweredNo();

    void diagnosticsWithoutIssues_data();
    void diagnosticsWithoutIssues();
    void diagnosticsDialog();
    void diagnosticsDetailsAndReport();
    void repairIsOneUndoableEdit();
    void repairOfHangulGivesNoRepairs();
    void diagnosticsOffersTheRepairPlanFirst();
    void patternRepairSaysWhatIsLeft();
    void undoableReplacement_data();
    void undoableReplacement();

private:
    // Resolves against the current folder, so it is usable only after init() has set dir.
    QString path(const QString &name) const { return QDir(dir->path()).filePath(name); }
    CodeEditor *open(ScriptedWindow &w, const QString &name, const QByteArray &bytes);
    // Owns the files of the running test. Replacing it in init() deletes the earlier folder with
    // its contents, which is why tests can reuse a name such as f.txt.
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

// Copies the labels out as plain strings, in row order, so that they can be compared once the
// dialog is no longer there.
QStringList row_texts(const QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

// Shows a dialog a script was given, so that clicks land where a user's would.
void show_for_clicks(QDialog *dialog)
{
    // Showing alone is not enough: the events that follow it settle the layout. They are run here
    // so that button positions and item rectangles are right when a script clicks, and so that
    // isVisible() on a child tells something.
    dialog->show();
    QApplication::processEvents();
}

// Selects a row as a user would. The match is exact because "UTF-16" is also the beginning of
// "UTF-16 LE". If the text fits no row, or more than one, nothing is clicked and the test fails
// later on the unchanged selection.
void click_row(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    if (found.size() != 1)
        return;
    // An item view takes mouse events on its viewport, and visualItemRect() is in viewport
    // coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
}

// The order counts as well as the names: the lists are compared item by item, and the keyboard
// test relies on "UTF-16" being two rows below "UTF-8".
const QStringList AllRows{"UTF-8", "UTF-8 with BOM", "UTF-16", "UTF-16 LE", "UTF-16 BE", "UTF-32", "UTF-32 LE",
                          "UTF-32 BE", "Windows-1252 (CP1252)", "Latin-1 (ISO-8859-1)", "ASCII"};

} // namespace

void TestRepairCommands::init()
{
    // Comes before a test builds its window, so that a setting left by an earlier test cannot
    // change what the window does.
    use_empty_test_settings();
    dir = std::make_unique<QTemporaryDir>();
    // A failed check here makes Qt Test skip the test function, so the tests need not ask again
    // whether the folder exists.
    QVERIFY(dir->isValid());
}

// Writes the bytes exactly as given and opens them the way the window opens files, so codec
// detection is part of what is tested. Gives nullptr when the file cannot be written; callers
// check the result before using the editor.
CodeEditor *TestRepairCommands::open(ScriptedWindow &w, const QString &name, const QByteArray &bytes)
{
    if (!put_file(path(name), bytes))
        return nullptr;
    return w->_open_in_tabs(w->left_tabs, path(name));
}

void TestRepairCommands::actionsAndMenus()
{
    ScriptedWindow w;
    QCOMPARE(w->reopen_encoding_act->text(), QStringLiteral("Reopen with Encoding..."));
    QVERIFY(w->reopen_encoding_act->shortcut().isEmpty());
    QCOMPARE(w->fix_garbled_act->text(), QStringLiteral("Fix Garbled Text (Try All Encodings)..."));
    QCOMPARE(w->fix_garbled_act->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    QCOMPARE(w->remove_artifacts_act->text(), QStringLiteral("Remove Artifacts from Current File"));
    QCOMPARE(w->encoding_diagnostics_act->text(), QStringLiteral("\U0001F50D Encoding Diagnostics"));
    QCOMPARE(w->encoding_diagnostics_act->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+G")));
    QVERIFY(w->encoding_menu->actions().contains(w->reopen_encoding_act));
    QVERIFY(w->encoding_menu->actions().contains(w->fix_garbled_act));
    QVERIFY(w->encoding_menu->actions().contains(w->remove_artifacts_act));
    QVERIFY(w->encoding_menu->actions().contains(w->encoding_diagnostics_act));
    QVERIFY(w->tools_menu->actions().contains(w->encoding_diagnostics_act));

    // The two labels start the same command, here with no document open.
    w->reopen_encoding_act->trigger();
    w->fix_garbled_act->trigger();
    // One request for each trigger. The loop below expects the same title and text from both,
    // which is how the test sees that the two actions lead to one command.
    QCOMPARE(w.prompter->requests.size(), 2);
    for (const auto &request : w.prompter->requests) {
        QCOMPARE(request.title, QStringLiteral("Fix Garbled Text"));
        QCOMPARE(request.text, QStringLiteral("No file open."));
    }

    // The shortcuts answer in the window.
    QVERIFY(w.shown());
    // The leading U+FEFF gives the diagnostics something to report. With a clean text the command
    // would show a plain message and the queued script would not be used.
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("\uFEFFx"));
    editor->setFocus();
    w.prompter->diagnosticsScripts.enqueue([](EncodingDiagnosticsDialog *) { return 0; });
    QTest::keyClick(editor, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.prompter->kinds().last(), QStringLiteral("diagnostics"));
    // The tab has no path, so this shortcut stops at the message about saving first and needs no
    // preview script.
    QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.prompter->requests.last().text, QStringLiteral("File has not been saved yet.\n\nSave the file first, then use this feature."));
}

void TestRepairCommands::previewNeedsASavedDocument()
{
    // A new tab has text but no file, and the preview works on a file's bytes. The single recorded
    // request shows that the command stops before building the dialog.
    ScriptedWindow w;
    w->_new_tab(w->left_tabs, QStringLiteral("text"));
    w->fix_garbled_text();
    QCOMPARE(w.prompter->kinds(), QStringList{"information"});
    QCOMPARE(w.prompter->requests[0].title, QStringLiteral("Fix Garbled Text"));
    QCOMPARE(w.prompter->requests[0].text,
             QStringLiteral("File has not been saved yet.\n\nSave the file first, then use this feature."));
}

void TestRepairCommands::previewAsksAboutUnsavedChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("previewShown");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
    // Cancel is not one of the two buttons the question offers. The row checks that an answer
    // other than Yes counts as a refusal.
    QTest::newRow("escape") << int(QMessageBox::Cancel) << false;
}

void TestRepairCommands::previewAsksAboutUnsavedChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, previewShown);
    ScriptedWindow w;
    CodeEditor *editor = open(w, "a.txt", "abc");
    QVERIFY(editor);
    // The cursor of a freshly opened document is at its start, so the text becomes "typed abc" and
    // the document is modified, which is what brings up the question.
    editor->insertPlainText(QStringLiteral("typed "));
    // No preview script is queued. In the row answered yes the preview is still recorded, and the
    // text is expected to stay as typed, so a preview without a script acts as a cancelled one.
    w.prompter->answers.enqueue(QMessageBox::StandardButton(answer));
    w->fix_garbled_text();
    // A reference into the prompter's list, taken only after the command has returned: a request
    // added later could move the list's storage and leave it dangling.
    const auto &question = w.prompter->requests[0];
    QCOMPARE(question.kind, QStringLiteral("question"));
    QCOMPARE(question.title, QStringLiteral("Unsaved Changes"));
    QCOMPARE(question.text, QStringLiteral("File has unsaved changes. These changes will be lost.\n\nContinue?"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.defaultButton, QMessageBox::No);
    QCOMPARE(w.prompter->kinds().contains(QStringLiteral("preview")), previewShown);
    // Cancelled preview or no preview: the typed text is still there.
    QCOMPARE(editor->document_text(), QStringLiteral("typed abc"));
}

void TestRepairCommands::previewRowsAndPreselection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec");   // set after opening; empty: as detected
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("shown");
    // EF BB BF is the UTF-8 byte order mark. The document's codec picks the row with BOM, and the
    // preview shows "hi" without the mark.
    QTest::newRow("utf-8-sig document") << QByteArray("\xef\xbb\xbfhi") << QString() << "UTF-8-SIG" << "UTF-8 with BOM" << "hi";
    // The codec name here is not the one the Latin-1 row goes by, so the selection falls to the
    // first row. Read as UTF-8, E9 opens a three-byte sequence that "!" cannot continue, hence the
    // U+FFFD in the expected text.
    QTest::newRow("iso-8859-1 document") << QByteArray("caf\xe9!") << "iso-8859-1" << "ISO-8859-1" << "UTF-8"
                                         << QString::fromUtf16(u"caf\uFFFD!");
    // The same bytes as the row above, but with the codec left as detected: latin-1 has a row of
    // its own, and there E9 reads as "é".
    QTest::newRow("latin-1 document") << QByteArray("caf\xe9!") << QString() << "LATIN-1" << "Latin-1 (ISO-8859-1)"
                                      << QString::fromUtf16(u"caf\u00E9!");
    // FF FE is the little-endian mark, followed by 68 00 and 69 00. The row for that byte order is
    // chosen, not the general "UTF-16" one.
    QTest::newRow("utf-16-le document") << QByteArray::fromHex("fffe68006900") << QString() << "UTF-16-LE" << "UTF-16 LE"
                                        << QString("hi");
}

void TestRepairCommands::previewRowsAndPreselection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    QFETCH(QString, header);
    QFETCH(QString, selected);
    QFETCH(QString, shown);
    ScriptedWindow w;
    CodeEditor *editor = open(w, "f.txt", bytes);
    QVERIFY(editor);
    if (!codec.isEmpty())
        editor->encoding = codec;
    QStringList rows;
    QString seenHeader, current, preview, title;
    QSize size;
    int listWidth = 0;
    bool readOnly = false;
    // The script captures locals by reference and runs while fix_garbled_text() is still on the
    // stack, so they outlive it. It does not show the dialog: rows, selection, preview and size
    // must be in place before the script gets it.
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        rows = row_texts(dialog->list);
        seenHeader = dialog->header->text();
        current = dialog->list->currentItem() ? dialog->list->currentItem()->text() : QString();
        preview = dialog->preview->toPlainText();
        readOnly = dialog->preview->isReadOnly();
        listWidth = dialog->list->maximumWidth();
        title = dialog->windowTitle();
        size = dialog->size();
        return int(QDialog::Rejected);
    });
    w->fix_garbled_text();
    QCOMPARE(w.prompter->kinds(), QStringList{"preview"});
    QCOMPARE(title, QStringLiteral("Fix Garbled Text - Preview Encodings"));
    QCOMPARE(size, QSize(800, 600));
    QCOMPARE(rows, AllRows);
    QCOMPARE(seenHeader, QStringLiteral("Select the encoding that displays the text correctly.\nCurrent encoding: ") + header);
    QCOMPARE(current, selected);
    QCOMPARE(preview, shown);
    QVERIFY(readOnly);
    QCOMPARE(listWidth, 200);
}

void TestRepairCommands::previewShowsTwoThousandCharacters_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("dots");
    QTest::newRow("2000 characters") << 2000 << false;
    QTest::newRow("2001 characters") << 2001 << true;
}

void TestRepairCommands::previewShowsTwoThousandCharacters()
{
    QFETCH(int, length);
    QFETCH(bool, dots);
    ScriptedWindow w;
    // Each é is two bytes: the limit is in characters, not bytes.
    QByteArray bytes;
    // Alternates "a" (one byte) with "é" (two). 2000 characters make 3000 bytes, so a limit
    // counted in bytes would cut after 1333 characters, in the middle of an "é", and the first row
    // would fail.
    for (int i = 0; i < length; ++i)
        bytes += i % 2 ? "\xc3\xa9" : "a";
    QVERIFY(open(w, "f.txt", bytes));
    QString preview;
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        preview = dialog->preview->toPlainText();
        return int(QDialog::Rejected);
    });
    w->fix_garbled_text();
    const QString text = QString::fromUtf8(bytes);
    // At exactly 2000 characters the text is shown whole and without dots. One more, and the first
    // 2000 are followed by "...", so the preview is then 2003 characters long.
    QCOMPARE(preview, dots ? text.left(2000) + QStringLiteral("...") : text);
}

void TestRepairCommands::cleanedRowSurvivesAChangeOfRow()
{
    ScriptedWindow w;
    // Every reading has passed the normalising clean, which takes all the aggressive
    // clean would; what Clean Artifacts leaves behind is the row's cleaned text, and the
    // flag that follows the shown row.
    CodeEditor *editor = open(w, "f.txt", QByteArray("one\ttwo\r\nthree"));
    QVERIFY(editor);
    // Each flag starts as the opposite of what is expected, so the test also fails if the script
    // is not run at all.
    bool cleanedAfterClick = false, cleanedAfterRows = true, entryCleaned = false;
    QString status;
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        show_for_clicks(dialog);
        QTest::mouseClick(dialog->clean_button, Qt::LeftButton);
        cleanedAfterClick = dialog->cleaned;
        // Read inside the script, because using the reading puts another message in the status bar
        // before the command returns.
        status = w.status();
        // Leaves the cleaned row and comes back to it. The dialog's own flag is expected to be
        // false afterwards, while the entry kept for UTF-8 still says cleaned and the one for
        // ASCII does not.
        click_row(dialog->list, QStringLiteral("ASCII"));
        click_row(dialog->list, QStringLiteral("UTF-8"));
        cleanedAfterRows = dialog->cleaned;
        entryCleaned = dialog->preview_map.value(QStringLiteral("UTF-8")).cleaned
                       && !dialog->preview_map.value(QStringLiteral("ASCII")).cleaned;
        QTest::mouseClick(dialog->use_button, Qt::LeftButton);
        return dialog->result();
    });
    w->fix_garbled_text();
    QVERIFY(cleanedAfterClick);
    QCOMPARE(status, QStringLiteral("Artifacts removed from preview"));
    QVERIFY(!cleanedAfterRows);
    QVERIFY(entryCleaned);
    // CR LF has become a single line break and the tab is kept: the reading's own normalising did
    // this, not the button.
    QCOMPARE(editor->document_text(), QStringLiteral("one\ttwo\nthree"));
    // The dialog's flag was false when the reading was used, so the document counts as what the
    // file holds: it is unmodified, and the message does not speak of removed artifacts.
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(w.status(), QStringLiteral("\u2713 Fixed! Now using UTF-8 encoding"));
    QVERIFY(!w.prompter->requests.last().text.contains(QStringLiteral("Artifacts were removed")));
}

void TestRepairCommands::cleanedPreviewIsAppliedAsModified()
{
    ScriptedWindow w;
    // The literal is split in two because a \x escape takes as many hex digits as follow, and "b"
    // is one: unsplit, it would be read as \x7fb.
    CodeEditor *editor = open(w, "f.txt", QByteArray("a\x7f" "b"));
    QVERIFY(editor);
    QCOMPARE(editor->document_text(), QStringLiteral("ab"));
    QString shownBefore, shownAfter;
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        show_for_clicks(dialog);
        // The row is chosen before cleaning. A change of row after the click would reset the
        // dialog's flag, and the reading would be applied as an uncleaned one.
        click_row(dialog->list, QStringLiteral("UTF-16"));
        shownBefore = dialog->preview->toPlainText();
        QTest::mouseClick(dialog->clean_button, Qt::LeftButton);
        shownAfter = dialog->preview->toPlainText();
        QTest::mouseClick(dialog->use_button, Qt::LeftButton);
        return dialog->result();
    });
    w->fix_garbled_text();
    // Read as UTF-16 the three bytes give U+7F61 and a replaced odd byte; nothing there
    // is a control, so the cleaned text is the same, and still the flag is set.
    QCOMPARE(shownBefore, shownAfter);
    QCOMPARE(editor->encoding, QStringLiteral("utf-16"));
    // The flag decides here, not a comparison of texts: the preview was the same before and after
    // cleaning, yet the document is marked modified and the status mentions the removal.
    QVERIFY(editor->document()->isModified());
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("*f.txt"));
    QCOMPARE(w.status(), QStringLiteral("\u2713 Fixed! Now using UTF-16 encoding (artifacts removed)"));
    QCOMPARE(w.prompter->requests.last().title, QStringLiteral("Success"));
    QCOMPARE(w.prompter->requests.last().text,
             QStringLiteral("Text should now display correctly.\n\nEncoding: UTF-16\n\nNote: Artifacts were removed. "
                            "Save the file to keep these changes.\n\nTo convert to UTF-8:\n1. Encoding menu \u2192 "
                            "UTF-8\n2. Save the file"));
}

void TestRepairCommands::acceptingUtf16LeReportsUtf16AndSavesWithoutMark()
{
    ScriptedWindow w;
    // UTF-16LE without a mark, plain ASCII: detection takes it for UTF-8 with NULs.
    CodeEditor *editor = open(w, "f.txt", QByteArray::fromHex("680069000a002100"));
    QVERIFY(editor);
    // The starting point has to be a wrong reading, otherwise accepting another row would prove
    // nothing.
    QCOMPARE(editor->encoding, QStringLiteral("utf-8"));
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        show_for_clicks(dialog);
        click_row(dialog->list, QStringLiteral("UTF-16 LE"));
        QTest::mouseClick(dialog->use_button, Qt::LeftButton);
        return dialog->result();
    });
    w->fix_garbled_text();
    QCOMPARE(editor->encoding, QStringLiteral("utf-16-le"));
    QCOMPARE(editor->document_text(), QStringLiteral("hi\n!"));
    // Label and messages name the family only, while the editor keeps "utf-16-le". The distinction
    // matters when saving, as the bytes compared at the end show.
    QCOMPARE(w->encoding_label->text(), QStringLiteral("UTF-16"));
    QCOMPARE(w.status(), QStringLiteral("\u2713 Fixed! Now using UTF-16 encoding"));
    QCOMPARE(w.prompter->requests.last().text,
             QStringLiteral("Text should now display correctly.\n\nEncoding: UTF-16\n\nIf you still see artifacts "
                            "(squares), reopen this dialog and click 'Clean Artifacts'.\n\nTo convert to UTF-8:\n1. "
                            "Encoding menu \u2192 UTF-8\n2. Save the file"));
    editor->insertPlainText(QStringLiteral("x"));
    QVERIFY(w->_save_widget(editor));
    // The "x" went in at the start, as 78 00. It is the first thing in the file: no FF FE is put
    // before it, since the file had no mark when it was read.
    QCOMPARE(file_bytes(path("f.txt")), QByteArray::fromHex("7800680069000a002100"));
}

void TestRepairCommands::acceptingWithoutCleaningLeavesTheDocumentUnmodified()
{
    ScriptedWindow w;
    CodeEditor *editor = open(w, "f.txt", QByteArray("caf\xc3\xa9"));
    QVERIFY(editor);
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        show_for_clicks(dialog);
        click_row(dialog->list, QStringLiteral("Windows-1252 (CP1252)"));
        QTest::mouseClick(dialog->use_button, Qt::LeftButton);
        return dialog->result();
    });
    w->fix_garbled_text();
    // The two bytes of "é", C3 and A9, are two characters of their own in Windows-1252, so four
    // characters are shown as five.
    QCOMPARE(editor->document_text(), QString::fromUtf16(u"caf\u00C3\u00A9"));
    QCOMPARE(editor->encoding, QStringLiteral("cp1252"));
    QVERIFY(!editor->document()->isModified());
    // Applying a reading starts the document afresh and leaves no undo step. An undo across it
    // would bring back text decoded with one codec into a document that is now saved with another.
    QVERIFY(!editor->document()->isUndoAvailable());
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("f.txt"));
    // Counted before closing, so that the comparison shows that closing the unmodified tab asks
    // nothing.
    const int before = w.prompter->requests.size();
    w->file_close_tab();
    QCOMPARE(w.prompter->requests.size(), before);
    // QTRY_COMPARE runs the event loop while it waits, so the tab may also go through a posted
    // event after the call has returned.
    QTRY_COMPARE(w->left_tabs->count(), 0);
}

void TestRepairCommands::cancelLeavesTheDocumentAsItWas()
{
    ScriptedWindow w;
    CodeEditor *editor = open(w, "f.txt", QByteArray("abc"));
    QVERIFY(editor);
    editor->insertPlainText(QStringLiteral("x"));
    // The document was modified above, so the command asks first. Without this Yes the preview,
    // and the Cancel this test is about, would not be reached.
    w.prompter->answers.enqueue(QMessageBox::Yes);
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        show_for_clicks(dialog);
        click_row(dialog->list, QStringLiteral("UTF-16"));
        QTest::mouseClick(dialog->clean_button, Qt::LeftButton);
        QTest::mouseClick(dialog->cancel_button, Qt::LeftButton);
        return dialog->result();
    });
    w->fix_garbled_text();
    QCOMPARE(editor->document_text(), QStringLiteral("xabc"));
    // Choosing a row and cleaning work on the dialog's own data. Codec, text, modified flag and
    // undo history are checked together, because setting the same text again would already lose
    // the history.
    QCOMPARE(editor->encoding, QStringLiteral("utf-8"));
    QVERIFY(editor->document()->isModified());
    QVERIFY(editor->document()->isUndoAvailable());
}

void TestRepairCommands::unreadableFileGivesAnEmptyList()
{
    ScriptedWindow w;
    CodeEditor *editor = open(w, "f.txt", QByteArray("abc"));
    QVERIFY(editor);
    // The command reads the bytes from the disk again and not from the editor, so a file that goes
    // away after opening leaves it with nothing to decode.
    QVERIFY(QFile::remove(path("f.txt")));
    // -1 is neither a possible row count nor a dialog result, so a script that did not run cannot
    // pass for an empty list or a rejected dialog. "unset" does the same for the preview.
    int rows = -1, resultAfterUse = -1;
    bool visibleAfterUse = false;
    QString preview = QStringLiteral("unset");
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        show_for_clicks(dialog);
        rows = dialog->list->count();
        preview = dialog->preview->toPlainText();
        // With no row selected, the button must warn and leave the dialog open. Rejected is also
        // the result of a dialog that has not been closed yet, so the visibility is recorded too.
        QTest::mouseClick(dialog->use_button, Qt::LeftButton);
        resultAfterUse = dialog->result();
        visibleAfterUse = dialog->isVisible();
        QTest::mouseClick(dialog->cancel_button, Qt::LeftButton);
        return dialog->result();
    });
    w->fix_garbled_text();
    QCOMPARE(rows, 0);
    QCOMPARE(preview, QString());
    QCOMPARE(resultAfterUse, int(QDialog::Rejected));
    QVERIFY(visibleAfterUse);
    QCOMPARE(w.prompter->kinds(), (QStringList{"preview", "warning"}));
    QCOMPARE(w.prompter->requests[1].title, QStringLiteral("No Selection"));
    QCOMPARE(w.prompter->requests[1].text, QStringLiteral("Please select an encoding first."));
    QCOMPARE(editor->document_text(), QStringLiteral("abc"));
}

void TestRepairCommands::bestReadingIsMarked()
{
    ScriptedWindow w;
    // UTF-16LE text without a mark: UTF-8 and the 8-bit readings show NULs, big-endian
    // gives ideographs without one plain letter; the first UTF-16 row reads it right.
    QVERIFY(open(w, "f.txt", QByteArray::fromHex("480065006c006c006f002c00200077006f0072006c0064002100")));
    QString best, tip, current;
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        best = dialog->best_row;
        // value(0) gives nullptr when the list is empty, so a marked name without a row shows up
        // as an empty tip in the comparison and not as a crash.
        const QListWidgetItem *item = dialog->list->findItems(best, Qt::MatchExactly).value(0);
        tip = item ? item->toolTip() : QString();
        current = dialog->list->currentItem()->text();
        return int(QDialog::Rejected);
    });
    w->fix_garbled_text();
    // The "UTF-16 LE" row decodes these bytes to the same text; of equal readings the earlier row
    // is the one marked.
    QCOMPARE(best, QStringLiteral("UTF-16"));
    QCOMPARE(tip, QStringLiteral("0 replacement characters, 0 suspicious characters\nFewest of all readings"));
    // The marker only marks: the document's own codec stays preselected.
    QCOMPARE(current, QStringLiteral("UTF-8"));
}

// The steps undo two misreadings. The file decodes to "cafÃƒÂ©"; in Windows-1252 its last four
// characters are C3 83 C2 A9, which is UTF-8 for "Ã©". Those two are C3 A9 in Windows-1252, which
// is UTF-8 for "é".
void TestRepairCommands::repairPlanIsOfferedAndApplied()
{
    ScriptedWindow w;
    // "café" read as Windows-1252 and saved as UTF-8 twice over.
    CodeEditor *editor = open(w, "f.txt", QByteArray::fromHex("636166c383c692c382c2a90a"));
    QVERIFY(editor);
    QString label, before, after, afterOtherRow;
    bool offered = false;
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        show_for_clicks(dialog);
        // isVisible() is false for a child of a hidden dialog, so the dialog has to be shown
        // before this is read.
        offered = dialog->plan_button->isVisible();
        label = dialog->plan_label->text();
        before = dialog->preview->toPlainText();
        QTest::mouseClick(dialog->plan_button, Qt::LeftButton);
        after = dialog->preview->toPlainText();
        click_row(dialog->list, QStringLiteral("ASCII"));
        click_row(dialog->list, QStringLiteral("UTF-8"));
        // The repaired text belongs to the UTF-8 row: going to another row and back must show it
        // again, not the first reading.
        afterOtherRow = dialog->preview->toPlainText();
        QTest::mouseClick(dialog->use_button, Qt::LeftButton);
        return dialog->result();
    });
    w->fix_garbled_text();
    QVERIFY(offered);
    const QString step = QStringLiteral("read as Windows-1252, re-decoded as UTF-8");
    // arg() fills both places with the same step, since the plan for doubly misread text is that
    // step twice.
    QCOMPARE(label, QStringLiteral("Repair plan: %1; then %1. Re-encoding the result gives back the file's bytes exactly.")
                        .arg(step));
    QCOMPARE(before, QStringLiteral("cafÃƒÂ©\n"));
    QCOMPARE(after, QStringLiteral("café\n"));
    QCOMPARE(afterOtherRow, after);
    QCOMPARE(editor->document_text(), QStringLiteral("café\n"));
    QCOMPARE(editor->encoding, QStringLiteral("utf-8"));
    // The text now differs from what the file decodes to, so it counts as an edit still to be
    // saved, unlike a reading that was merely accepted.
    QVERIFY(editor->document()->isModified());
    QCOMPARE(w.status(), QStringLiteral("✓ Fixed! Now using UTF-8 encoding (mojibake repaired)"));
    QVERIFY(w.prompter->requests.last().text.contains(
        QStringLiteral("Note: The mojibake was repaired. Save the file to keep these changes.")));
    // The document is in UTF-8 already: no advice to convert it.
    QVERIFY(!w.prompter->requests.last().text.contains(QStringLiteral("To convert to UTF-8")));
    QVERIFY(w->_save_widget(editor));
    // The "é" is back to its two bytes C3 A9, in place of the eight that the file held for it.
    QCOMPARE(file_bytes(path("f.txt")), QByteArray("caf\xc3\xa9\n"));
}

void TestRepairCommands::noRepairPlanForCleanText()
{
    ScriptedWindow w;
    // Accented letters that were encoded correctly. The text has bytes above 7F but no misread
    // sequence, so a plan offered here would damage it.
    QVERIFY(open(w, "f.txt", QByteArray("Zo\xc3\xab's caf\xc3\xa9")));
    // Starts as true, so a script that is not run fails the test. The dialog is shown below for
    // the same reason: with it hidden, both widgets would report invisible and the test would pass
    // without checking anything.
    bool offered = true;
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        show_for_clicks(dialog);
        offered = dialog->plan_button->isVisible() || dialog->plan_label->isVisible();
        return int(QDialog::Rejected);
    });
    w->fix_garbled_text();
    QVERIFY(!offered);
}

void TestRepairCommands::bestReadingIsTheOneThePlanExplains()
{
    ScriptedWindow w;
    // Curly quotes misread: the closing one leaves U+009D, a control, in the UTF-8
    // reading; the Windows-1252 reading has a replacement character for that byte.
    QVERIFY(open(w, "f.txt", garbled(QStringLiteral("\u201CQuoted\u201D, \u201Cagain\u201D\n"), {"cp1252"})));
    QString best, tip;
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        best = dialog->best_row;
        const QListWidgetItem *item = dialog->list->findItems(best, Qt::MatchExactly).value(0);
        tip = item ? item->toolTip() : QString();
        return int(QDialog::Rejected);
    });
    w->fix_garbled_text();
    QCOMPARE(best, QStringLiteral("UTF-8"));
    // The text has two closing quotes, and each leaves one U+009D: those are the 2 suspicious
    // characters. The row is marked in spite of them, and the tip gives the plan as the reason
    // instead of the lowest count.
    QCOMPARE(tip, QStringLiteral("0 replacement characters, 2 suspicious characters\nThe repair plan explains this reading"));
}

void TestRepairCommands::previewRunsModallyWithTheProgramsPrompter()
{
    // No script: the command runs the dialog and the Success box modally, and the test
    // answers them from inside their loops with the keyboard and the mouse.
    EditorMain window;
    // "hi" and a line break in UTF-16 LE without a mark. It opens as UTF-8, so that row is current
    // when the dialog appears and the keys below count from there.
    QVERIFY(put_file(path("f.txt"), QByteArray::fromHex("680069000a00")));
    CodeEditor *editor = window._open_in_tabs(window.left_tabs, path("f.txt"));
    QVERIFY(editor);
    QStringList seen;
    // A std::function, so that it can name itself when it starts the next timer. The timers refer
    // to this local by reference; the chain ends at the message box, before the function returns.
    std::function<void()> answer = [&] {
        // Null while no modal window is up. Both casts then give null as well, and the function
        // simply tries again after 10 ms.
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<GarbledPreviewDialog *>(modal)) {
            seen << dialog->list->currentItem()->text();
            // Down twice from "UTF-8": "UTF-8 with BOM", then "UTF-16".
            QTest::keyClick(dialog->list, Qt::Key_Down);
            QTest::keyClick(dialog->list, Qt::Key_Down);
            seen << dialog->preview->toPlainText();
            QTest::mouseClick(dialog->use_button, Qt::LeftButton);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen << box->windowTitle();
            box->button(QMessageBox::Ok)->click();
            // The message box is the last thing to answer, so no further timer is started.
            return;
        }
        // After the click on the Use button this timer fires in the loop of the message box that
        // follows, which is how the second window gets its answer. With window as context, the
        // timer is dropped if the window goes away.
        QTimer::singleShot(10, &window, answer);
    };
    // Has to be started before the command, which does not return until its modal dialogs are
    // closed.
    QTimer::singleShot(0, &window, answer);
    window.fix_garbled_text();
    QCOMPARE(seen, (QStringList{"UTF-8", "hi\n", "Success"}));
    QCOMPARE(editor->encoding, QStringLiteral("utf-16"));
    QCOMPARE(editor->document_text(), QStringLiteral("hi\n"));
}

void TestRepairCommands::failedApplyShowsTheError()
{
    ScriptedWindow w;
    CodeEditor *editor = open(w, "f.txt", QByteArray("abc"));
    QVERIFY(editor);
    // A row whose codec the codec table lacks: its reading fails only when applied.
    GarbledPreviewDialog dialog(*w.prompter, QByteArray("abc"), {{QStringLiteral("KOI8-R"), QStringLiteral("koi8-r")}},
                                QStringLiteral("koi8-r"));
    QCOMPARE(dialog.selected_codec, QStringLiteral("koi8-r"));
    // Hands the dialog straight to the step that applies a reading, without running it. The list
    // offered by the command has no row that could fail this way.
    w->_apply_reading(editor, dialog);
    QCOMPARE(w.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(w.prompter->requests[0].title, QStringLiteral("Error"));
    QCOMPARE(w.prompter->requests[0].text, QStringLiteral("Failed to apply encoding:\nunknown encoding: koi8-r"));
    // The error has to come before the first change to the editor: neither text nor codec may be
    // left half switched.
    QCOMPARE(editor->document_text(), QStringLiteral("abc"));
    QCOMPARE(editor->encoding, QStringLiteral("utf-8"));
}

void TestRepairCommands::planSeenInABigFilesStartIsCheckedWhenApplied()
{
    // Cyrillic mojibake for longer than the whole-file check covers, and one genuine
    // "é" at the very end that no repair can give back.
    QByteArray bytes;
    // Each round adds ten bytes that read as "ÐŸÑ€" and a space, which is "Пр" misread. The loop
    // ends just above the limit, so the dialog judges by the start of the file only.
    while (bytes.size() <= GarbledPreviewDialog::WholeFileCheckLimit)
        bytes += QByteArray::fromHex("c390c5b8c391e282ac20");
    // In Windows-1252 this "é" is the single byte E9, which is not valid UTF-8 by itself. The
    // repair therefore fails at a place that the check of the start does not reach.
    bytes += "\xc3\xa9";
    ScriptedPrompter prompter;
    GarbledPreviewDialog dialog(prompter, bytes, EncodingCandidates::all(), QStringLiteral("utf-8"));
    dialog.show();
    // The dialog is built here and not by a command, so the test itself waits until it is on
    // screen before asking what is visible and clicking.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.plan_button->isVisible());
    QVERIFY(dialog.plan_label->text().contains(QStringLiteral("as the start of the file shows")));
    const QString before = dialog.preview->toPlainText();
    // The click makes the dialog test the plan on the whole file. The checks below expect a
    // refusal that changes nothing and also takes the offer away, so that it cannot be tried
    // again.
    QTest::mouseClick(dialog.plan_button, Qt::LeftButton);
    QCOMPARE(prompter.kinds(), QStringList{"information"});
    QCOMPARE(prompter.requests[0].title, QStringLiteral("Repair Plan"));
    QCOMPARE(prompter.requests[0].text, QStringLiteral("The repair does not hold for the whole file: re-encoding its "
                                                       "result does not give back the file's bytes.\n\nNothing was changed."));
    QCOMPARE(dialog.preview->toPlainText(), before);
    // A plan that was refused must not count as chosen, or using the reading would report a repair
    // that did not take place.
    QVERIFY(!dialog.chosen_repaired());
    QVERIFY(!dialog.plan_button->isVisible());
}

void TestRepairCommands::removeArtifactsMessages()
{
    ScriptedWindow w;
    // Called with no document, with an empty one and with a clean one. Only the third call gets as
    // far as the question, so a single answer is queued.
    w->remove_artifacts();
    w->_new_tab(w->left_tabs);
    w->remove_artifacts();
    // Tab, line break and accented letter are not artifacts: with these alone in the text, the
    // command has to find nothing to remove.
    w->_current()->setPlainText(QStringLiteral("clean\ttext\n\u00E9"));
    w.prompter->answers.enqueue(QMessageBox::Yes);
    w->remove_artifacts();
    QCOMPARE(w.prompter->kinds(), (QStringList{"information", "information", "question", "information"}));
    QCOMPARE(w.prompter->requests[0].text, QStringLiteral("No file open."));
    QCOMPARE(w.prompter->requests[1].text, QStringLiteral("Document is empty."));
    const auto &question = w.prompter->requests[2];
    QCOMPARE(question.title, QStringLiteral("Remove Artifacts"));
    QCOMPARE(question.text,
             QStringLiteral("This will remove all control characters and invisible characters from the document.\n\n"
                            "Examples of what will be removed:\n\u2022 Null bytes\n\u2022 Carriage returns (keeping "
                            "newlines)\n\u2022 Control characters that display as squares\n\u2022 Zero-width spaces\n\n"
                            "Continue?"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.defaultButton, QMessageBox::Yes);
    QCOMPARE(w.prompter->requests[3].text, QStringLiteral("No artifacts found. Document is already clean."));
    for (const auto &request : w.prompter->requests)
        QCOMPARE(request.title, QStringLiteral("Remove Artifacts"));
}

void TestRepairCommands::removeArtifactsRemovesFormFeeds()
{
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("a\fb\fc\f\U0001F600"));
    // Clears the flag, so that the modified state and the star in the tab title come from the
    // command and not from the way the text was put in.
    editor->document()->setModified(false);
    w.prompter->answers.enqueue(QMessageBox::Yes);
    w->remove_artifacts();
    // Three form feeds are gone, which is the 3 in the messages. The emoji is a surrogate pair and
    // has to come through with both halves.
    QCOMPARE(editor->document_text(), QStringLiteral("abc\U0001F600"));
    QVERIFY(editor->document()->isModified());
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("*Untitled"));
    QCOMPARE(w.status(), QStringLiteral("\u2713 Removed 3 artifact character(s)"));
    QCOMPARE(w.prompter->requests.last().title, QStringLiteral("Success"));
    QCOMPARE(w.prompter->requests.last().text,
             QStringLiteral("Artifacts removed!\n\nRemoved 3 character(s)\n\nSave the file to keep these changes."));
}

void TestRepairCommands::removeArtifactsTakesInvisibleCharacters()
{
    ScriptedWindow w;
    // What the question promises: zero-width spaces and controls that show as squares,
    // the C1 ones included; the joiners of an emoji sequence stay.
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("a\u200Bb\u0085c\u009Fd\uFEFF \U0001F468\u200D\U0001F469"));
    w.prompter->answers.enqueue(QMessageBox::Yes);
    w->remove_artifacts();
    QCOMPARE(editor->document_text(), QStringLiteral("abcd \U0001F468\u200D\U0001F469"));
    // The four are U+200B, U+0085, U+009F and U+FEFF. U+200D is invisible too, but it holds the
    // emoji sequence together and is not counted.
    QCOMPARE(w.status(), QStringLiteral("\u2713 Removed 4 artifact character(s)"));
}

void TestRepairCommands::removeArtifactsAnsweredNo()
{
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("a\fb"));
    w.prompter->answers.enqueue(QMessageBox::No);
    w->remove_artifacts();
    QCOMPARE(editor->document_text(), QStringLiteral("a\fb"));
    // The question is the only request: after No there is neither a result nor a success message.
    QCOMPARE(w.prompter->kinds(), QStringList{"question"});
}

void TestRepairCommands::diagnosticsWithoutIssues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("untitled") << QString() << QStringLiteral("\u2713 No encoding issues detected in Untitled");
    QTest::newRow("bound to a path") << QStringLiteral("notes.txt")
                                     << QStringLiteral("\u2713 No encoding issues detected in notes.txt");
}

void TestRepairCommands::diagnosticsWithoutIssues()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    ScriptedWindow w;
    // Runs before a tab exists, for the first of the two messages. The second call below has a
    // document.
    w->tools_encoding_diagnostics();
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("fine text"));
    // Only the path is set and no file is written: the diagnostics read the editor's text. The
    // expected message has the file name without its folder.
    if (!file.isEmpty())
        editor->path = path(file);
    w->tools_encoding_diagnostics();
    QCOMPARE(w.prompter->kinds(), (QStringList{"information", "information"}));
    QCOMPARE(w.prompter->requests[0].text, QStringLiteral("No document is open."));
    QCOMPARE(w.prompter->requests[1].title, QStringLiteral("Encoding Diagnostics"));
    QCOMPARE(w.prompter->requests[1].text, message);
}

void TestRepairCommands::diagnosticsDialog()
{
    ScriptedWindow w;
    // One misread apostrophe makes two rows below: its three characters are a pattern, and the
    // first two of them are the pattern for a closing quote. With the mark at the start that gives
    // the 3 in the header.
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("\uFEFFit\u00E2\u20AC\u2122s"));
    // The angle brackets test the escaping: the header is rich text and needs &lt; and &gt;, while
    // the window title is plain and shows the name as it is.
    editor->path = path("a<b>.txt");
    editor->document()->setModified(false);
    QString title, header, hint, hintStyle, sheet, repairText, repairStyle, copyText, closeText;
    QStringList rows;
    QSize size;
    int spacing = -1;
    w.prompter->diagnosticsScripts.enqueue([&](EncodingDiagnosticsDialog *dialog) {
        title = dialog->windowTitle();
        // Read before the dialog is shown, so that it is the size the dialog gave itself and not
        // one adjusted by the window system.
        size = dialog->size();
        sheet = dialog->styleSheet();
        spacing = dialog->layout()->spacing();
        header = dialog->header->text();
        rows = row_texts(dialog->list);
        hint = dialog->hint->text();
        hintStyle = dialog->hint->styleSheet();
        repairText = dialog->repair_button->text();
        repairStyle = dialog->repair_button->styleSheet();
        copyText = dialog->copy_button->text();
        closeText = dialog->close_button->text();
        show_for_clicks(dialog);
        QTest::mouseClick(dialog->close_button, Qt::LeftButton);
        return dialog->result();
    });
    w->tools_encoding_diagnostics();
    QCOMPARE(title, QStringLiteral("Encoding Issues \u2014 a<b>.txt"));
    QCOMPARE(size, QSize(700, 450));
    QCOMPARE(spacing, 10);
    QCOMPARE(sheet, QStringLiteral("QListWidget { border: 1px solid #ccc; font-size: 10pt; }"
                                   "QListWidget::item { padding: 10px; }"
                                   "QPushButton { padding: 8px 16px; border-radius: 4px; font-size: 10pt; }"
                                   "QLabel { padding: 8px; font-size: 11pt; }"));
    QCOMPARE(header, QStringLiteral("<b>Found 3 encoding issue(s) in a&lt;b&gt;.txt</b>"));
    QCOMPARE(rows, (QStringList{"\u26A0\uFE0F UTF-8 BOM: File starts with byte order mark",
                                "\u26A0\uFE0F Mojibake: Smart apostrophe misencoded: 1 instances of \"\u00E2\u20AC\u2122\"",
                                "\u26A0\uFE0F Mojibake: Smart quote (close) misencoded: 1 instances of \"\u00E2\u20AC\""}));
    QCOMPARE(hint, QStringLiteral("Click 'Attempt Auto-Repair' to automatically fix detected issues."));
    QCOMPARE(hintStyle, QStringLiteral("font-style: italic; color: #888;"));
    QCOMPARE(repairText, QStringLiteral("\U0001F527 Attempt Auto-Repair"));
    QCOMPARE(repairStyle, QStringLiteral("font-weight: bold;"));
    QCOMPARE(copyText, QStringLiteral("\U0001F4CB Copy Report"));
    QCOMPARE(closeText, QStringLiteral("Close"));
    QVERIFY(!editor->document()->isModified());
}

void TestRepairCommands::diagnosticsDetailsAndReport()
{
    ScriptedWindow w;
    w->_new_tab(w->left_tabs, QStringLiteral("\uFEFFhello"));
    bool openAfterCopy = false;
    w.prompter->diagnosticsScripts.enqueue([&](EncodingDiagnosticsDialog *dialog) {
        show_for_clicks(dialog);
        const QRect row = dialog->list->visualItemRect(dialog->list->item(0));
        // A user's double click: a first click, then the second press that Qt reports as
        // a double click.
        QTest::mouseClick(dialog->list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(dialog->list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseClick(dialog->copy_button, Qt::LeftButton);
        // Neither the details nor the copying may close the dialog.
        openAfterCopy = dialog->isVisible();
        return 0;
    });
    // Emptied first, so that a report left by something else cannot satisfy the comparison.
    QApplication::clipboard()->clear();
    w->tools_encoding_diagnostics();
    // The dialog is recorded when it is handed to the script, and the details box after it,
    // because the double click happens inside the script.
    QCOMPARE(w.prompter->kinds(), (QStringList{"diagnostics", "information"}));
    QCOMPARE(w.prompter->requests[1].title, QStringLiteral("Issue Details"));
    QCOMPARE(w.prompter->requests[1].text, QStringLiteral("UTF-8 BOM\n\nFile starts with byte order mark\n\nOccurrences: 1"));
    QVERIFY(openAfterCopy);
    QCOMPARE(w.status(), QStringLiteral("Report copied to clipboard"));
    const QString rule(60, QLatin1Char('='));
    // Split into lines, so that a failure names the first line that differs. The report gives the
    // severity as a word in brackets, where the list shows a symbol.
    QCOMPARE(QApplication::clipboard()->text().split(QLatin1Char('\n')),
             (QStringList{"ENCODING DIAGNOSTICS REPORT", "File: Untitled", rule, "", "[INFO] UTF-8 BOM",
                          "  File starts with byte order mark", "", rule, "Total issues: 1"}));
}

void TestRepairCommands::repairIsOneUndoableEdit()
{
    ScriptedWindow w;
    // Holds five things to repair: the mark, a misread "é", an opening and a closing quote, and a
    // lone Hangul syllable. The opening quote's pattern begins with the closing quote's, so the
    // longer one must be replaced first or its third character would be left over.
    const QString before = QStringLiteral("\uFEFFcaf\u00C3\u00A9\n\u00E2\u20AC\u0153hi\u00E2\u20AC\n\uAC00x");
    CodeEditor *editor = w->_new_tab(w->left_tabs, QStringLiteral("start"));
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(QStringLiteral(" typed"));
    // Replacing a selection adds an undo step to the typing above. setPlainText() would clear the
    // history, and the test could not see whether the repair keeps it.
    editor->selectAll();
    editor->insertPlainText(before);
    editor->document()->setModified(false);
    int result = -1;
    w.prompter->diagnosticsScripts.enqueue([&](EncodingDiagnosticsDialog *dialog) {
        show_for_clicks(dialog);
        QTest::mouseClick(dialog->repair_button, Qt::LeftButton);
        result = dialog->result();
        return result;
    });
    w->tools_encoding_diagnostics();
    QCOMPARE(result, int(QDialog::Accepted));
    // 17 characters become 11: the mark and the syllable go, "é" saves one, the opening quote two
    // and the closing quote one.
    QCOMPARE(editor->document_text(), QStringLiteral("caf\u00E9\n\"hi\"\nx"));
    QVERIFY(editor->document()->isModified());
    QCOMPARE(w.status(), QStringLiteral("Repaired 5 encoding issue(s)"));
    QCOMPARE(w.prompter->requests.last().title, QStringLiteral("Repair Complete"));
    QCOMPARE(w.prompter->requests.last().text,
             QStringLiteral("\u2713 Repairs Applied Successfully\n\n  \u2022 Removed UTF-8 BOM\n"
                            "  \u2022 Fixed 1 mojibake: \u00E2\u20AC\u0153 \u2192 \"\n"
                            "  \u2022 Fixed 1 mojibake: \u00E2\u20AC \u2192 \"\n"
                            "  \u2022 Fixed 1 mojibake: \u00C3\u00A9 \u2192 \u00E9\n"
                            "  \u2022 Removed 1 suspicious characters (likely encoding artifacts)\n\n"
                            "Original: 17 chars\nRepaired: 11 chars"));
    // The first undo must take back the five repairs together. The second reaches the step before
    // them, which shows that the repair did not throw away the earlier history.
    editor->undo();
    QCOMPARE(editor->document_text(), before);
    editor->undo();
    QCOMPARE(editor->document_text(), QStringLiteral("start typed"));
}

void TestRepairCommands::repairOfHangulGivesNoRepairs()
{
    ScriptedWindow w;
    // Sixty Hangul syllables and nothing else. They are reported as suspicious, but unlike the
    // lone syllable in the test above they must not be removed, as that would empty the document.
    const QString text(60, QChar(0xD55C));
    CodeEditor *editor = w->_new_tab(w->left_tabs, text);
    QString row;
    int result = -1;
    bool open = false;
    w.prompter->diagnosticsScripts.enqueue([&](EncodingDiagnosticsDialog *dialog) {
        row = dialog->list->item(0)->text();
        show_for_clicks(dialog);
        QTest::mouseClick(dialog->repair_button, Qt::LeftButton);
        // With nothing repaired the dialog stays open, so both its visibility and its result are
        // taken here, before the script returns.
        open = dialog->isVisible();
        result = dialog->result();
        return 0;
    });
    w->tools_encoding_diagnostics();
    QVERIFY(row.startsWith(QStringLiteral("\U0001F534 Suspicious Characters: Found 60 characters")));
    QVERIFY(open);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(w.prompter->requests.last().title, QStringLiteral("No Repairs Applied"));
    QCOMPARE(w.prompter->requests.last().text,
             QStringLiteral("Could not automatically repair the detected issues.\n\nManual intervention may be "
                            "required, or the issues detected may not be automatically fixable."));
    QCOMPARE(editor->document_text(), text);
}

void TestRepairCommands::diagnosticsOffersTheRepairPlanFirst()
{
    ScriptedWindow w;
    // German mojibake matches none of the patterns: "Ã¶" for "ö", "ÃŸ" for "ß".
    const QString right = QStringLiteral("Gr\u00F6\u00DFe und \u00DCberma\u00DF\n");
    CodeEditor *editor = open(w, "f.txt", garbled(right, {"cp1252"}));
    QVERIFY(editor);
    // Kept as the target of the undo. It is the text as decoded from the file, where "ö", both "ß"
    // and "Ü" take two characters each: 22 in place of 18.
    const QString asRead = editor->document_text();
    QString planText, firstRow, hint;
    bool planFirst = false;
    w.prompter->diagnosticsScripts.enqueue([&](EncodingDiagnosticsDialog *dialog) {
        show_for_clicks(dialog);
        planText = dialog->plan_button->isVisible() ? dialog->plan_button->text() : QString();
        // Compares positions, so it needs the layout made by showing the dialog. The plan has to
        // stand to the left of the pattern repair.
        planFirst = dialog->plan_button->geometry().right() < dialog->repair_button->geometry().left();
        firstRow = dialog->list->item(0)->text();
        hint = dialog->hint->text();
        QTest::mouseClick(dialog->plan_button, Qt::LeftButton);
        return dialog->result();
    });
    w->tools_encoding_diagnostics();
    QCOMPARE(planText, QStringLiteral("Apply Repair Plan: read as Windows-1252, re-decoded as UTF-8"));
    QVERIFY(planFirst);
    QVERIFY2(firstRow.contains(QStringLiteral("Misread Encoding: This text looks like UTF-8 that was read as "
                                              "Windows-1252 before it was saved")),
             qPrintable(firstRow));
    QVERIFY(hint.startsWith(QStringLiteral("Click 'Apply Repair Plan'")));
    QCOMPARE(editor->document_text(), right);
    QVERIFY(editor->document()->isModified());
    QCOMPARE(w.prompter->requests.last().title, QStringLiteral("Repair Complete"));
    QCOMPARE(w.prompter->requests.last().text,
             QStringLiteral("\u2713 Repair Plan Applied\n\n  \u2022 read as Windows-1252, re-decoded as UTF-8\n\n"
                            "Original: 22 chars\nRepaired: 18 chars"));
    QCOMPARE(w.status(), QStringLiteral("Applied the repair plan"));
    editor->undo();
    QCOMPARE(editor->document_text(), asRead);
    // The document was opened and not edited before, so the plan must have been a single step and
    // nothing may be left after one undo.
    QVERIFY(!editor->document()->isUndoAvailable());
}

void TestRepairCommands::patternRepairSaysWhatIsLeft()
{
    ScriptedWindow w;
    // "it’s — Straße" misread: the patterns mend the apostrophe only.
    const QString misread = QString::fromUtf8(garbled(QStringLiteral("it\u2019s \u2014 Stra\u00DFe"), {"cp1252"}));
    CodeEditor *editor = w->_new_tab(w->left_tabs, misread);
    bool planOffered = false;
    w.prompter->diagnosticsScripts.enqueue([&](EncodingDiagnosticsDialog *dialog) {
        show_for_clicks(dialog);
        planOffered = dialog->plan_button->isVisible();
        // Takes the pattern repair although a plan is offered, to reach the case where the
        // patterns mend only part of the text.
        QTest::mouseClick(dialog->repair_button, Qt::LeftButton);
        return dialog->result();
    });
    w->tools_encoding_diagnostics();
    // An untitled text is its own plan.
    QVERIFY(planOffered);
    // The dash is E2 80 94 in UTF-8, and 94 is U+201D in Windows-1252. The closing quote pattern
    // replaces the first two characters and leaves that U+201D behind. The misread "ß" matches no
    // pattern and stays.
    QCOMPARE(editor->document_text(), QStringLiteral("it's \"\u201D Stra\u00C3\u0178e"));
    const QString box = w.prompter->requests.last().text;
    // The heading must not claim full success; the lines after it name the dash that was taken for
    // a quote and the one sequence that is still misread.
    QVERIFY2(box.startsWith(QStringLiteral("\u2713 Repairs Applied; Some Issues Remain")), qPrintable(box));
    QVERIFY(box.contains(QStringLiteral("Still left:\n  \u2022 1 \"\u00E2\u20AC\" sequence was taken for a closing "
                                        "quote, though it stands for other punctuation, such as \"\u2014\"")));
    QVERIFY(box.contains(QStringLiteral("1 sequence still looks like UTF-8 read as Windows-1252, such as "
                                        "\"\u00C3\u0178\" for \"\u00DF\"")));
}

void TestRepairCommands::undoableReplacement_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("start removed") << QStringLiteral("\uFEFFline\nnext") << QStringLiteral("line\nnext");
    QTest::newRow("end changed") << QStringLiteral("a\nb\u00C3\u00A9") << QStringLiteral("a\nb\u00E9");
    QTest::newRow("middle changed") << QStringLiteral("x\u00E2\u20AC\u2122y") << QStringLiteral("x'y");
    QTest::newRow("all changed") << QStringLiteral("abc") << QStringLiteral("xyz");
    // The replacement may be nothing at all: the document ends up empty and must still come back
    // with one undo.
    QTest::newRow("to empty") << QStringLiteral("\uAC00") << QString();
    // Both texts have four characters, but the empty line moves to the end. Line breaks are block
    // boundaries in a QTextDocument, so this joins and splits blocks.
    QTest::newRow("lines joined and split") << QStringLiteral("a\n\nb") << QStringLiteral("a\nb\n");
    // U+1F600 is D83D DE00 and U+1F601 is D83D DE01. A comparison by code units finds the first
    // half equal, and an edit that began between the halves would cut the pair.
    QTest::newRow("pairs sharing their high half") << QStringLiteral("a\U0001F600b") << QStringLiteral("a\U0001F601b");
    // The other way round: U+2F600 is D87D DE00, so the equal half is the second one and the
    // danger is at the end of the changed part.
    QTest::newRow("pairs sharing their low half") << QStringLiteral("a\U0001F600b") << QStringLiteral("a\U0002F600b");
    // The shared start and the shared end overlap here: "aa" fits both. Counted separately they
    // would add up to more than the shorter text has, which would give the changed part a negative
    // length.
    QTest::newRow("repeated letters") << QStringLiteral("aaaa") << QStringLiteral("aa");
}

void TestRepairCommands::undoableReplacement()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    CodeEditor editor;
    // setPlainText() clears the undo history, so the only step there can be afterwards is the
    // replacement under test.
    editor.setPlainText(before);
    EncodingDiagnosticsDialog::replace_all_undoably(&editor, before, after);
    QCOMPARE(editor.document_text(), after);
    editor.undo();
    QCOMPARE(editor.document_text(), before);
    // Nothing left to undo after one step means that the replacement was a single edit.
    QVERIFY(!editor.document()->isUndoAvailable());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestRepairCommands)
#include "tst_repaircommands.moc"
