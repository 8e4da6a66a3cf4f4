/*
 * Checks how the window's encoding menu, its status label, each editor's codec and the stored
 * default stay in step. A choice in the menu changes the target document, or the default for new
 * files when no document is open, and only a later save writes the new bytes. The label and the
 * check mark are tested separately because they can differ for the same codec. Tests reach the
 * window and its recorded prompts through a ScriptedWindow, which must be built after any setting
 * it should read at startup.
 */
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

class TestEncodingCommands : public QObject {
    Q_OBJECT
private slots:
    void init() { use_empty_test_settings(); }

    void menuItemsInOrder();
    void labelAndCheck_data();
    void labelAndCheck();
    void choosingTheSameCodecChangesNothing();
    void choosingBomForUtf8Document();
    void choosingWithNoDocumentSetsTheDefault();
    void startupCheck_data();
    void startupCheck();
    void savingAfterAChangeConverts();
    void refreshFollowsTabsAndFocus();

private:
    // Reports the state of the whole menu and not of one item: the text of the single checked
    // action, "none" for zero, or "several" for more than one. A wrong second check mark therefore
    // cannot hide behind the expected one.
    static QString checked_label(EditorMain *window)
    {
        QAction *checked = nullptr;
        int count = 0;
        for (const auto &[codec, action] : window->encoding_actions) {
            if (action->isChecked()) {
                checked = action;
                ++count;
            }
        }
        return count == 1 ? checked->text() : count == 0 ? QStringLiteral("none") : QStringLiteral("several");
    }
};

void TestEncodingCommands::menuItemsInOrder()
{
    ScriptedWindow w;
    QStringList codecs, labels;
    for (const auto &[codec, action] : w->encoding_actions) {
        codecs << codec;
        labels << action->text();
        QVERIFY(action->isCheckable());
        QCOMPARE(action->actionGroup(), w->encoding_group);
        QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(codecs, (QStringList{"utf-8", "utf-8-sig", "utf-16", "utf-16-le", "utf-16-be", "utf-32",
                                  "ascii", "latin-1", "cp1252"}));
    QCOMPARE(labels, (QStringList{"UTF-8", "UTF-8-BOM", "UTF-16", "UTF-16-LE", "UTF-16-BE", "UTF-32",
                                  "ASCII", "LATIN-1", "CP1252"}));
    QVERIFY(w->encoding_group->isExclusive());
    QStringList menu;
    for (QAction *action : w->encoding_menu->actions())
        menu << action->text();
    // Only the first nine entries are compared, so the menu may carry further entries after the
    // encodings.
    QCOMPARE(menu.mid(0, 9), labels);
}

// Label and check mark follow different rules. A byte-order variant such as utf-16-le is labelled
// UTF-16 and also checks the UTF-16 item, although an item of its own exists, while utf-32-le
// shares the UTF-32 label but leaves nothing checked.
void TestEncodingCommands::labelAndCheck_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("checked");
    QTest::newRow("utf-8") << "utf-8" << "UTF-8" << "UTF-8";
    QTest::newRow("utf-8-sig") << "utf-8-sig" << "UTF-8-BOM" << "UTF-8";
    QTest::newRow("utf-16") << "utf-16" << "UTF-16" << "UTF-16";
    QTest::newRow("utf-16-le") << "utf-16-le" << "UTF-16" << "UTF-16";
    QTest::newRow("utf-16-be") << "utf-16-be" << "UTF-16" << "UTF-16";
    QTest::newRow("utf-32") << "utf-32" << "UTF-32" << "UTF-32";
    QTest::newRow("utf-32-le") << "utf-32-le" << "UTF-32" << "none";
    QTest::newRow("utf-32-be") << "utf-32-be" << "UTF-32" << "none";
    QTest::newRow("ascii") << "ascii" << "ASCII" << "ASCII";
    QTest::newRow("latin-1") << "latin-1" << "LATIN-1" << "LATIN-1";
    QTest::newRow("cp1252") << "cp1252" << "CP1252" << "CP1252";
    QTest::newRow("iso-8859-1") << "iso-8859-1" << "ISO-8859-1" << "none";
    // A codec without a menu item still gets a label, its own name in capitals, and no item stays
    // checked.
    QTest::newRow("unknown name") << "koi8-r" << "KOI8-R" << "none";
}

void TestEncodingCommands::labelAndCheck()
{
    QFETCH(QString, codec);
    QFETCH(QString, label);
    QFETCH(QString, checked);
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs);
    editor->encoding = codec;
    // Writing the field directly notifies nobody, so the refresh is called explicitly.
    w->_update_encoding_status(editor);
    QCOMPARE(w->encoding_label->text(), label);
    QCOMPARE(checked_label(w.window.get()), checked);
    // Anything but an editor is ignored.
    w->_update_encoding_status(w->encoding_label);
    QCOMPARE(w->encoding_label->text(), label);
}

void TestEncodingCommands::choosingTheSameCodecChangesNothing()
{
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs);
    // The new tab already uses utf-8, so this choice must not mark it modified, open a message or
    // write to the status bar.
    w->encoding_action(QStringLiteral("utf-8"))->trigger();
    QVERIFY(!editor->document()->isModified());
    QVERIFY(w.prompter->requests.isEmpty());
    QCOMPARE(w.status(), QString());
    QCOMPARE(checked_label(w.window.get()), QStringLiteral("UTF-8"));
}

void TestEncodingCommands::choosingBomForUtf8Document()
{
    ScriptedWindow w;
    CodeEditor *editor = w->_new_tab(w->left_tabs);
    w->encoding_action(QStringLiteral("utf-8-sig"))->trigger();
    QCOMPARE(editor->encoding, QStringLiteral("utf-8-sig"));
    // The text is still empty, but the bytes a save would write have changed, so the document
    // counts as modified.
    QVERIFY(editor->document()->isModified());
    QCOMPARE(w->left_tabs->tabText(0), QStringLiteral("*Untitled"));
    // Messages show the codec name in capitals, UTF-8-SIG, whereas the label and the menu call the
    // same codec UTF-8-BOM.
    QCOMPARE(w.status(), QStringLiteral("Encoding changed: UTF-8 → UTF-8-SIG. SAVE to convert the file."));
    QCOMPARE(w.prompter->kinds(), QStringList{"information"});
    QCOMPARE(w.prompter->requests[0].title, QStringLiteral("Encoding Changed"));
    QCOMPARE(w.prompter->requests[0].text,
             QStringLiteral("File encoding changed from UTF-8 to UTF-8-SIG.\n\nThe file will be CONVERTED and "
                            "saved with UTF-8-SIG encoding when you save.\n\nCurrent encoding: UTF-8\nNew "
                            "encoding (on save): UTF-8-SIG"));
    QCOMPARE(w->encoding_label->text(), QStringLiteral("UTF-8-BOM"));
    QCOMPARE(checked_label(w.window.get()), QStringLiteral("UTF-8-BOM"));
    // Choosing an item leaves that item checked. The ordinary refresh then moves the mark to
    // UTF-8, as in the table of labelAndCheck, while the label keeps saying UTF-8-BOM.
    w->_update_encoding_status(editor);
    QCOMPARE(checked_label(w.window.get()), QStringLiteral("UTF-8"));
    QCOMPARE(w->encoding_label->text(), QStringLiteral("UTF-8-BOM"));
    QCOMPARE(editor->toPlainText(), QString());
}

void TestEncodingCommands::choosingWithNoDocumentSetsTheDefault()
{
    ScriptedWindow w;
    // A marker text: if the choice below touched the label, this word would be gone.
    w->encoding_label->setText(QStringLiteral("earlier"));
    w->encoding_action(QStringLiteral("latin-1"))->trigger();
    QCOMPARE(w->default_encoding, QStringLiteral("latin-1"));
    // The default is read back while the window is still open, so it must be stored at once and
    // not only on closing.
    QCOMPARE(QSettings(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire"))
                 .value(QStringLiteral("default_encoding")).toString(),
             QStringLiteral("latin-1"));
    QCOMPARE(w.status(), QStringLiteral("Default encoding for new files set to LATIN-1"));
    QCOMPARE(checked_label(w.window.get()), QStringLiteral("LATIN-1"));
    QCOMPARE(w->encoding_label->text(), QStringLiteral("earlier"));
    QVERIFY(w.prompter->requests.isEmpty());
    QCOMPARE(w->_new_tab(w->left_tabs)->encoding, QStringLiteral("latin-1"));
}

void TestEncodingCommands::startupCheck_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("checked");
    QTest::newRow("nothing stored") << QString() << "UTF-8";
    QTest::newRow("cp1252") << "cp1252" << "CP1252";
    // A stored codec without an item falls back to UTF-8 at startup, whereas a refresh for a
    // document with that codec leaves nothing checked.
    QTest::newRow("iso-8859-1 has no item") << "iso-8859-1" << "UTF-8";
    // At startup the exact item is checked, unlike the refresh for an open document, which marks
    // UTF-16 for this codec.
    QTest::newRow("utf-16-le") << "utf-16-le" << "UTF-16-LE";
}

void TestEncodingCommands::startupCheck()
{
    QFETCH(QString, stored);
    QFETCH(QString, checked);
    // The temporary QSettings is destroyed at the end of the statement, which writes the value out
    // before the window below reads it.
    if (!stored.isEmpty())
        QSettings(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire"))
            .setValue(QStringLiteral("default_encoding"), stored);
    ScriptedWindow w;
    QCOMPARE(checked_label(w.window.get()), checked);
    // The label is the same for every row: a stored default alone does not change it while no
    // document is open.
    QCOMPARE(w->encoding_label->text(), QStringLiteral("UTF-8"));
}

void TestEncodingCommands::savingAfterAChangeConverts()
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("conv.txt"));
    QVERIFY(put_file(file, "hi\n"));
    ScriptedWindow w;
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, file);
    // Changing the encoding leaves the text alone; the conversion happens in file_save().
    w->set_encoding(QStringLiteral("utf-16"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("hi\n"));
    w->file_save();
    // These are eight bytes: the byte order mark fffe, then h as 6800, i as 6900 and the line feed
    // as 0a00, each with the low byte first.
    QCOMPARE(file_bytes(file), QByteArray::fromHex("fffe680069000a00"));
    QCOMPARE(w->encoding_label->text(), QStringLiteral("UTF-16"));
    QVERIFY(!editor->document()->isModified());
}

void TestEncodingCommands::refreshFollowsTabsAndFocus()
{
    ScriptedWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    CodeEditor *first = w->_new_tab(w->left_tabs);
    first->encoding = QStringLiteral("cp1252");
    CodeEditor *second = w->_new_tab(w->left_tabs);
    second->encoding = QStringLiteral("ascii");
    // The second tab was made last and is current, so going to index 0 is a real change of tab and
    // must refresh the label.
    w->left_tabs->setCurrentIndex(0);
    QCOMPARE(w->encoding_label->text(), QStringLiteral("CP1252"));
    w->left_tabs->setCurrentIndex(1);
    QCOMPARE(w->encoding_label->text(), QStringLiteral("ASCII"));
    // The tab does not change from here on, so only the returning focus can replace this word.
    w->encoding_label->setText(QStringLiteral("stale"));
    second->clearFocus();
    second->setFocus();
    QTRY_COMPARE(w->encoding_label->text(), QStringLiteral("ASCII"));
    // Closing the last documents leaves the label as it was.
    w->_close_tab_with_prompt(w->left_tabs, 1);
    // Closing index 1 first keeps index 0 valid. The first document then becomes current and sets
    // CP1252, which remains once it is closed too.
    w->_close_tab_with_prompt(w->left_tabs, 0);
    QCOMPARE(w->left_tabs->count(), 0);
    QCOMPARE(w->encoding_label->text(), QStringLiteral("CP1252"));
}

QTEST_MAIN(TestEncodingCommands)
#include "tst_encodingcommands.moc"
