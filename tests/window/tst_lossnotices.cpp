// Nothing lost without a word: the notice that opening shows when it changed a text or
// guessed its codec, the question before a save that would lose characters, and the
// faults a new user met in the first hour (focus after Ctrl+W, the Open dialog's start).
#include "editor/codeeditor.h"
#include "editor/documentnotice.h"
#include "support/garbled.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "window/garbledpreviewdialog.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QAction>
#include <QWindow>

using namespace Qt::StringLiterals;

class TestLossNotices : public QObject {
    Q_OBJECT
private slots:
    void init();

    void noticeOnOpening_data();
    void noticeOnOpening();
    void noticeStaysUntilDismissed();
    void misreadTextIsOfferedForRepair_data();
    void misreadTextIsOfferedForRepair();
    void repairOfAFileChangedOnDiskChangesNothing();
    void guessedEncodingGetsASecondOpinion_data();
    void guessedEncodingGetsASecondOpinion();
    void noSecondOpinionWithoutAGuess_data();
    void noSecondOpinionWithoutAGuess();
    void lossySaveAsks_data();
    void lossySaveAsks();
    void lossyOpenAsksOnceBeforeFirstSave();
    void lossyOpenQuestionNamesBoth();
    void reopeningInTheRightEncodingRenewsTheNotice_data();
    void reopeningInTheRightEncodingRenewsTheNotice();
    void compareWithFileReplacesTheNotice();
    void compareWithFileTellsOfUndecodableBytes();
    void typedCharactersTheCleanLeavesOut_data();
    void typedCharactersTheCleanLeavesOut();
    void focusGoesToTheNewCurrentEditorAfterCtrlW_data();
    void focusGoesToTheNewCurrentEditorAfterCtrlW();
    void openDialogNeverStartsInAPseudoFolder_data();
    void openDialogNeverStartsInAPseudoFolder();

private:
    QString path(const QString &name) const { return QDir(dir->path()).filePath(name); }
    // The window shown and active, so keys go where a user's keys would.
    static void show_active(ScriptedWindow &w);
    std::unique_ptr<QTemporaryDir> dir;
};

void TestLossNotices::init()
{
    use_empty_test_settings();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestLossNotices::show_active(ScriptedWindow &w)
{
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
}

namespace {

// Curly quotes, a dash and the euro sign in Windows-1252: 39 bytes, 5 of them in 80-9F.
const QByteArray cp1252Odd = "\x93Quoted\x94 text \x96 costs \x80" "5, isn\x92t it, Bo?"_ba;
// The same kind of text of even length, which reads as UTF-16.
const QByteArray cp1252Even = "\x93Quoted\x94 \x96 \x80" "5!"_ba;

void press(EditorMain *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Through the window system, as a user's key: it goes to whatever has the focus.
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

} // namespace

void TestLossNotices::noticeOnOpening_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QStringList>("phrases");   // empty: no notice
    QTest::addColumn<bool>("asks");
    QTest::newRow("windows-1252, odd length, read as latin-1")
        << cp1252Odd << "latin-1"
        << QStringList{u"Read as LATIN-1, although 5 bytes lie in 80-9F"_s, u"removed 5 control characters"_s,
                       u"Save writes the text as shown"_s}
        << true;
    QTest::newRow("windows-1252, even length, read as utf-16")
        << cp1252Even << "utf-16"
        << QStringList{u"Read as UTF-16 without a byte-order mark"_s, u"choose UTF-16-LE in the Encoding menu"_s}
        << false;
    QTest::newRow("NUL bytes") << "head\x00\x00tail\x00"_ba << "utf-8"
                               << QStringList{u"removed 3 NUL bytes"_s} << true;
    QTest::newRow("zero-width joiners")
        << u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \U0001F468\u200D\U0001F469"_s.toUtf8()
        << "utf-8" << QStringList{u"removed 2 zero-width characters"_s, u"Persian"_s} << true;
    QTest::newRow("clean utf-8 shows nothing") << "plain\ntext\n"_ba << "utf-8" << QStringList{} << false;
    QTest::newRow("clean French in utf-8 shows nothing")
        << u"\u00AB D\u00E9j\u00E0 \u00BB, l\u2019\u00E9t\u00E9 co\u00FBte 5 \u20AC.\n"_s.toUtf8() << "utf-8"
        << QStringList{} << false;
}

void TestLossNotices::noticeOnOpening()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    QFETCH(QStringList, phrases);
    QFETCH(bool, asks);
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("f.txt"), bytes));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("f.txt"));
    QVERIFY(editor);
    QCOMPARE(editor->encoding, codec);
    // The tab's widget is the editor itself; the notice lives inside it, and no box.
    QCOMPARE(w->left_tabs->widget(0), editor);
    QVERIFY(w.prompter->requests.isEmpty());
    QCOMPARE(editor->ask_about_read_losses, asks);
    if (phrases.isEmpty()) {
        QVERIFY(!editor->_notice || !editor->_notice->isVisible());
        return;
    }
    QVERIFY(editor->_notice);
    QTRY_VERIFY(editor->_notice->isVisible());
    for (const QString &phrase : phrases)
        QVERIFY2(editor->_notice->text().contains(phrase), qPrintable(editor->_notice->text()));
    QVERIFY(editor->viewport()->geometry().top() > editor->_notice->geometry().top());
    // The status message of opening stays as it was.
    if (codec != "utf-8"_L1)
        QCOMPARE(w.status(), QStringLiteral("Opened with %1 encoding").arg(codec.toUpper()));
    // Opening still leaves the document unmodified and the keyboard in the text.
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(QApplication::focusWidget(), editor);
}

void TestLossNotices::misreadTextIsOfferedForRepair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("layers");   // innermost first
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<bool>("lineEndOffer");
    const QString once = u"This text looks like UTF-8 that was read as Windows-1252 before it was saved."_s;
    // The closing quote comes through as U+009D and the no-break space as U+00A0, which
    // opening cleans away: the repair must work from the bytes.
    QTest::newRow("once through Windows-1252")
        << u"\u201CD\u00E9j\u00E0\u201D co\u00FBte 5\u00A0\u20AC \u2014 Stra\u00DFe\n"_s << QStringList{"cp1252"} << once
        << false;
    QTest::newRow("twice, with CR LF lines")
        << u"Gr\u00F6\u00DFe\r\n\u041F\u0440\u0438\u0432\u0435\u0442\r\n"_s << QStringList{"cp1252", "cp1252"}
        << u"This text looks like UTF-8 that was read as Windows-1252 before it was saved, 2 times over."_s << true;
    QTest::newRow("three times, two codecs")
        << u"na\u00EFve \u65E5\u672C\n"_s << QStringList{"latin-1", "cp1252", "cp1252"}
        << u"This text looks like UTF-8 that was read as Latin-1 before it was saved, then read as Windows-1252 "
           "and saved again, then read as Windows-1252 and saved again."_s
        << false;
}

void TestLossNotices::misreadTextIsOfferedForRepair()
{
    QFETCH(QString, text);
    QFETCH(QStringList, layers);
    QFETCH(QString, sentence);
    QFETCH(bool, lineEndOffer);
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("f.txt"), garbled(text, layers)));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("f.txt"));
    QVERIFY(editor);
    QCOMPARE(editor->encoding, u"utf-8"_s);
    const QString asRead = editor->document_text();
    QVERIFY(editor->_notice);
    QTRY_VERIFY(editor->_notice->isVisible());
    QVERIFY2(editor->_notice->text().startsWith(sentence), qPrintable(editor->_notice->text()));
    QToolButton *repair = editor->_notice->action_button();
    QVERIFY(repair->isVisible());
    QCOMPARE(repair->text(), u"Repair"_s);
    QCOMPARE(editor->_notice->line_end_button()->isVisible(), lineEndOffer);
    QVERIFY(!editor->document()->isModified());

    QTest::mouseClick(repair, Qt::LeftButton);
    // The repaired text is cleaned as opening cleans: a no-break space becomes a space.
    QString expected = text;
    expected.replace(u"\r\n"_s, u"\n"_s).replace(QChar(0xA0), u' ');
    QCOMPARE(editor->document_text(), expected);
    QVERIFY(editor->document()->isModified());
    QVERIFY(w.prompter->requests.isEmpty());
    QVERIFY2(editor->_notice->text().startsWith(u"Repaired: read as "_s), qPrintable(editor->_notice->text()));
    QVERIFY(editor->_notice->text().contains(u"Save writes UTF-8. Undo brings back the text as it was read."_s));
    QCOMPARE(editor->_notice->text().contains(u"turned 1 no-break space into a space"_s), text.contains(QChar(0xA0)));
    QVERIFY(!repair->isVisible());
    // The line-end offer is its own button and survives the repair.
    QCOMPARE(editor->_notice->line_end_button()->isVisible(), lineEndOffer);
    // One edit: one Undo gives back the text as read, and a second has nothing to undo.
    editor->undo();
    QCOMPARE(editor->document_text(), asRead);
    QVERIFY(!editor->document()->isUndoAvailable());
    editor->redo();
    QCOMPARE(editor->document_text(), expected);
    // Save writes the repaired text in the document's encoding, asking nothing about
    // characters lost: none are.
    QVERIFY(w->_save_widget(editor));
    QVERIFY(w.prompter->requests.isEmpty() || w.prompter->requests.last().title != u"Characters Will Be Lost"_s);
    QCOMPARE(QString::fromUtf8(file_bytes(path("f.txt"))).replace(u"\r\n"_s, u"\n"_s), expected);
}

void TestLossNotices::repairOfAFileChangedOnDiskChangesNothing()
{
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("f.txt"), garbled(u"caf\u00E9\n"_s, {"cp1252"})));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("f.txt"));
    QVERIFY(editor);
    QTRY_VERIFY(editor->_notice && editor->_notice->action_button()->isVisible());
    QVERIFY(put_file(path("f.txt"), "other text, longer than before\n"_ba));
    const QString asRead = editor->document_text();
    // Clicked before the watcher told of the change.
    w->repair_misread_text(editor);
    QCOMPARE(editor->document_text(), asRead);
    QVERIFY(!editor->document()->isModified());
    QCOMPARE(w.prompter->requests.last().title, u"Repair"_s);
    QVERIFY(w.prompter->requests.last().text.contains(u"Nothing was changed."_s));
}

namespace {

// Real French prose with curly quotes, a dash and the euro sign, three times over, on
// one line: read as UTF-16, a line feed would make a Gurmukhi character, which the test
// platform's fonts warn about.
const QString frenchProse =
    u"\u201CLe fichier est ouvert en lecture seule\u201D, dit-il. C\u2019est la premi\u00E8re fois "
    u"qu\u2019on voit cette fen\u00EAtre \u2013 elle appara\u00EEt lorsque le syst\u00E8me ne peut "
    u"pas \u00E9crire le fichier. Cliquez sur \u00AB Enregistrer sous \u00BB pour choisir un autre "
    u"dossier ; le document co\u00FBte 5 \u20AC et reste tel qu\u2019il \u00E9tait. "_s.repeated(3);

QByteArray cp1252_of(const QString &text, bool even)
{
    QByteArray bytes;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x201C: bytes += '\x93'; break;
        case 0x201D: bytes += '\x94'; break;
        case 0x2019: bytes += '\x92'; break;
        case 0x2013: bytes += '\x96'; break;
        case 0x20AC: bytes += '\x80'; break;
        default: bytes += char(c.unicode());
        }
    }
    if ((bytes.size() % 2 == 0) != even)
        bytes.chop(1);   // the last space
    return bytes;
}

QByteArray utf16le_of(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

void TestLossNotices::guessedEncodingGetsASecondOpinion_data()
{
    QTest::addColumn<bool>("even");
    QTest::addColumn<QString>("guess");
    QTest::newRow("even length, read as UTF-16") << true << u"utf-16"_s;
    QTest::newRow("curly quotes, read as LATIN-1") << false << u"latin-1"_s;
}

void TestLossNotices::guessedEncodingGetsASecondOpinion()
{
    QFETCH(bool, even);
    QFETCH(QString, guess);
    const QByteArray bytes = cp1252_of(frenchProse, even);
    QString text = frenchProse;
    if (!even && text.size() % 2 == 0)
        text.chop(1);
    if (even && text.size() % 2 != 0)
        text.chop(1);
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("f.txt"), bytes));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("f.txt"));
    QCOMPARE(editor->encoding, guess);
    QVERIFY(editor->_notice);
    QTRY_VERIFY(editor->_notice->isVisible());
    QVERIFY2(editor->_notice->text().contains(u"These bytes look like Windows-1252 text."_s),
             qPrintable(editor->_notice->text()));
    QToolButton *reopen = editor->_notice->action_button();
    QTRY_VERIFY(reopen->isVisible());
    QCOMPARE(reopen->text(), u"Reopen as Windows-1252"_s);
    QTest::mouseClick(reopen, Qt::LeftButton);
    QCOMPARE(editor->encoding, u"cp1252"_s);
    QCOMPARE(editor->document_text(), text);
    QCOMPARE(w->encoding_label->text(), u"CP1252"_s);
    // The text is the file's now: nothing to tell, nothing to ask, and Save writes it back.
    QVERIFY(!editor->_notice->isVisible());
    QVERIFY(!editor->document()->isModified());
    const qsizetype asked = w.prompter->requests.size();
    QVERIFY(w->_save_widget(editor));
    QCOMPARE(w.prompter->requests.size(), asked);
    QCOMPARE(file_bytes(path("f.txt")), bytes);
}

void TestLossNotices::noSecondOpinionWithoutAGuess_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec");
    QTest::newRow("Latin-1 without bytes in 80-9F, odd length")
        << "Gr\xFC\xDF" "e aus M\xFC" "nchen, sch\xF6ne Stra\xDF" "e und K\xF6ln.\n"_ba.repeated(3) << u"latin-1"_s;
    QTest::newRow("real UTF-16-LE without a mark")
        << utf16le_of(u"Gr\u00FC\u00DFe aus M\u00FCnchen und K\u00F6ln, sch\u00F6ne Stra\u00DFe.\n"_s.repeated(3))
        << u"utf-16"_s;
    QTest::newRow("UTF-8 with a no-break space") << "caf\xC3\xA9\xC2\xA0noir\n"_ba << u"utf-8"_s;
}

void TestLossNotices::noSecondOpinionWithoutAGuess()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("f.txt"), bytes));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("f.txt"));
    QCOMPARE(editor->encoding, codec);
    QVERIFY(editor->read_report.second_opinion.isEmpty());
    if (editor->_notice) {
        QVERIFY2(!editor->_notice->text().contains(u"These bytes look like"_s), qPrintable(editor->_notice->text()));
        QVERIFY(!editor->_notice->action_button()->isVisible());
    }
}

void TestLossNotices::noticeStaysUntilDismissed()
{
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("a.txt"), "a\x01" "b"_ba));
    CodeEditor *first = w->_open_in_tabs(w->left_tabs, path("a.txt"));
    w->_new_tab(w->left_tabs);
    QVERIFY(first->_notice && first->_notice->isHidden() == false);
    // Switching tabs away and back keeps it; typing keeps it.
    w->left_tabs->setCurrentIndex(0);
    QTRY_VERIFY(first->_notice->isVisible());
    press(w.window.get(), Qt::Key_X);
    QVERIFY(first->_notice->isVisible());
    QTest::mouseClick(first->_notice->dismiss_button(), Qt::LeftButton);
    QVERIFY(!first->_notice->isVisible());
    QCOMPARE(first->viewport()->geometry().top(), first->contentsRect().top());
    // Dismissing tells nothing new about the file: the first save still asks.
    QVERIFY(first->ask_about_read_losses);
}

void TestLossNotices::lossySaveAsks_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("ascii") << "ascii" << u"plain\nna\u00EFve caf\u00E9"_s
                           << u"2 characters cannot be written in ASCII and will be saved as \"?\". "
                              u"The first is \"\u00EF\" (U+00EF) on line 2."_s
                           << "plain\nna?ve caf?"_ba;
    QTest::newRow("latin-1") << "latin-1" << u"caf\u00E9 \u20AC5"_s
                             << u"1 character cannot be written in LATIN-1 and will be saved as \"?\". "
                                u"The first is \"\u20AC\" (U+20AC) on line 1."_s
                             << "caf\xE9 ?5"_ba;
    QTest::newRow("cp1252") << "cp1252" << u"\u20AC5\n\n\u2192 \U0001F600"_s
                            << u"2 characters cannot be written in CP1252 and will be saved as \"?\". "
                               u"The first is \"\u2192\" (U+2192) on line 3."_s
                            << "\x80" "5\n\n? ?"_ba;
}

void TestLossNotices::lossySaveAsks()
{
    QFETCH(QString, codec);
    QFETCH(QString, text);
    QFETCH(QString, sentence);
    QFETCH(QByteArray, written);
    const QByteArray before = "what the file held before\n"_ba;
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("doc.txt"), before));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("doc.txt"));
    editor->selectAll();
    editor->insertPlainText(text);
    editor->encoding = codec;

    // Cancel, the default: nothing written, a failed save, still modified.
    press(w.window.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(w.prompter->requests.size(), 1);
    const ScriptedPrompter::Request question = w.prompter->requests.first();
    QCOMPARE(question.kind, "question"_L1);
    QCOMPARE(question.title, "Characters Will Be Lost"_L1);
    QCOMPARE(question.text, sentence + u"\n\nSave anyway?"_s);
    QCOMPARE(question.buttons, QMessageBox::Save | QMessageBox::Cancel);
    QCOMPARE(question.defaultButton, QMessageBox::Cancel);
    QCOMPARE(file_bytes(path("doc.txt")), before);
    QVERIFY(editor->document()->isModified());
    QCOMPARE(w->left_tabs->tabText(0), "*doc.txt"_L1);
    QVERIFY(!w->_save_widget(editor));
    QCOMPARE(file_bytes(path("doc.txt")), before);

    // Save Anyway writes the codec's bytes, "?" for each character it lacks.
    w.prompter->answers.enqueue(QMessageBox::Save);
    QVERIFY(w->_save_widget(editor));
    QCOMPARE(file_bytes(path("doc.txt")), written);
    QVERIFY(!editor->document()->isModified());
    QVERIFY(w.status().startsWith(u"✓ Saved: doc.txt"_s));
}

void TestLossNotices::lossyOpenAsksOnceBeforeFirstSave()
{
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("quotes.txt"), cp1252Odd));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("quotes.txt"));
    QCOMPARE(editor->encoding, "latin-1"_L1);

    // An unedited document: Ctrl+S asks first, Cancel keeps all 39 bytes on disk.
    press(w.window.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(w.prompter->requests.size(), 1);
    QCOMPARE(w.prompter->requests[0].title, "File Will Change"_L1);
    QCOMPARE(w.prompter->requests[0].text,
             u"Save will change quotes.txt although it was not edited: opening removed 5 control characters, "
             u"which the file still holds and Save leaves out.\n\nSave anyway?"_s);
    QCOMPARE(file_bytes(path("quotes.txt")), cp1252Odd);

    // Asked again until the user lets the save go on; then the cleaned text is written.
    w.prompter->answers.enqueue(QMessageBox::Save);
    press(w.window.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(w.prompter->requests.size(), 2);
    QByteArray cleaned = cp1252Odd;
    cleaned.replace("\x93", "").replace("\x94", "").replace("\x96", "").replace("\x80", "").replace("\x92", "");
    QCOMPARE(cleaned.size(), 34);
    QCOMPARE(file_bytes(path("quotes.txt")), cleaned);

    // Once per document: later saves write without a question.
    press(w.window.get(), Qt::Key_End, Qt::ControlModifier);
    press(w.window.get(), Qt::Key_Exclam);
    press(w.window.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(w.prompter->requests.size(), 2);
    QCOMPARE(file_bytes(path("quotes.txt")), cleaned + "!");
}

void TestLossNotices::lossyOpenQuestionNamesBoth()
{
    // A file that opening cleaned, saved in a codec that lacks a character typed since:
    // one question names both.
    ScriptedWindow w;
    QVERIFY(put_file(path("mix.txt"), "a\x00" "b"_ba));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("mix.txt"));
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(u"\u00E9"_s);
    editor->encoding = u"ascii"_s;
    QVERIFY(!w->_save_widget(editor));
    QCOMPARE(w.prompter->requests.size(), 1);
    QCOMPARE(w.prompter->requests[0].text,
             u"Opening \"mix.txt\" removed 1 NUL byte. The file on disk still holds them; Save writes the text "
             u"as shown, without them.\n\n1 character cannot be written in ASCII and will be saved as \"?\". "
             u"The first is \"\u00E9\" (U+00E9) on line 1.\n\nSave anyway?"_s);
    QCOMPARE(file_bytes(path("mix.txt")), "a\x00" "b"_ba);
}

void TestLossNotices::reopeningInTheRightEncodingRenewsTheNotice_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("firstPhrase");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-16LE without a mark, taken for UTF-8 with NULs")
        << "h\x00i\x00\n\x00!\x00"_ba << u"removed 4 NUL bytes"_s << u"UTF-16 LE"_s << u"utf-16-le"_s << u"hi\n!"_s;
    QTest::newRow("Windows-1252 taken for LATIN-1")
        << cp1252Odd << u"Read as LATIN-1, although 5 bytes lie in 80-9F"_s << u"Windows-1252 (CP1252)"_s
        << u"cp1252"_s << u"\u201CQuoted\u201D text \u2013 costs \u20AC5, isn\u2019t it, Bo?"_s;
}

void TestLossNotices::reopeningInTheRightEncodingRenewsTheNotice()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, firstPhrase);
    QFETCH(QString, row);
    QFETCH(QString, codec);
    QFETCH(QString, text);
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("f.txt"), bytes));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("f.txt"));
    QVERIFY(editor->_notice && editor->_notice->isVisible());
    QVERIFY2(editor->_notice->text().contains(firstPhrase), qPrintable(editor->_notice->text()));
    QVERIFY(editor->_notice->text().contains(u"choose Reopen with Encoding... in the Encoding menu"_s));
    // The next step the notice names: the encoding preview, the right row, Use.
    w.prompter->previewScripts.enqueue([&](GarbledPreviewDialog *dialog) {
        dialog->show();
        QApplication::processEvents();
        const QList<QListWidgetItem *> found = dialog->list->findItems(row, Qt::MatchExactly);
        if (found.size() == 1)
            QTest::mouseClick(dialog->list->viewport(), Qt::LeftButton, {},
                              dialog->list->visualItemRect(found[0]).center());
        QTest::mouseClick(dialog->use_button, Qt::LeftButton);
        return dialog->result();
    });
    w->reopen_encoding_act->trigger();
    QCOMPARE(editor->encoding, codec);
    QCOMPARE(editor->document_text(), text);
    // The file's text is whole now: no notice, and Save asks nothing and writes the file back.
    QVERIFY(!editor->_notice->isVisible());
    QVERIFY(!editor->ask_about_read_losses);
    const qsizetype asked = w.prompter->requests.size();
    QVERIFY(w->_save_widget(editor));
    QCOMPARE(w.prompter->requests.size(), asked);
    QCOMPARE(file_bytes(path("f.txt")), bytes);
}

void TestLossNotices::compareWithFileReplacesTheNotice()
{
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("base.txt"), "same\n"));
    QVERIFY(put_file(path("nul.txt"), "a\x00" "b\n"_ba));
    QVERIFY(put_file(path("other.txt"), "same\n"));
    CodeEditor *base = w->_open_in_tabs(w->left_tabs, path("base.txt"));
    CodeEditor *replaced = w->_open_in_tabs(w->right_tabs, path("nul.txt"));
    QVERIFY(replaced->_notice && replaced->ask_about_read_losses);
    w->_set_target_editor(base);
    // Compare with File, from a stored pseudo folder: the dialog starts elsewhere.
    w->last_open_folder = u"/proc"_s;
    w.prompter->openAnswers.enqueue({path("other.txt")});
    w->compare_with_file();
    QCOMPARE(w.prompter->requests[0].kind, u"open1"_s);
    QCOMPARE(w.prompter->requests[0].text, QString());
    QCOMPARE(replaced->path, path("other.txt"));
    // The replaced text came from another file: the old notice and its question are gone.
    QVERIFY(replaced->_notice->isHidden());
    QVERIFY(!replaced->ask_about_read_losses);
}

void TestLossNotices::compareWithFileTellsOfUndecodableBytes()
{
    // Compare… reads in the default encoding with replacement: a Latin-1 file read as
    // UTF-8 gets U+FFFD, and the tab bound to that file must say so before a save writes
    // them over the original bytes.
    ScriptedWindow w;
    show_active(w);
    QVERIFY(put_file(path("base.txt"), "caf\xc3\xa9\n"));
    QVERIFY(put_file(path("latin.txt"), "caf\xe9\n"));
    CodeEditor *base = w->_open_in_tabs(w->left_tabs, path("base.txt"));
    w->_set_target_editor(base);
    w.prompter->openAnswers.enqueue({path("latin.txt")});
    w->compare_with_file();
    CodeEditor *compared = qobject_cast<CodeEditor *>(w->right_tabs->currentWidget());
    QVERIFY(compared);
    QCOMPARE(compared->path, path("latin.txt"));
    QVERIFY(compared->_notice);
    QTRY_VERIFY(compared->_notice->isVisible());
    QVERIFY(compared->ask_about_read_losses);
    compared->document()->setModified(true);
    w->_save_widget(compared);   // nothing planned: the question is cancelled
    QCOMPARE(file_bytes(path("latin.txt")), "caf\xe9\n"_ba);
    QVERIFY(w.prompter->kinds().contains(u"question"_s));
}

void TestLossNotices::typedCharactersTheCleanLeavesOut_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sentence");   // empty: no question
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("a family emoji's joiners")
        << u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s
        << u"The text holds 2 zero-width characters, which Save leaves out of the file."_s
        << "\xF0\x9F\x91\xA8\xF0\x9F\x91\xA9\xF0\x9F\x91\xA7"_ba;
    QTest::newRow("a pasted form feed and NUL") << u"a\u000Cb"_s + QChar(0) + u"c"_s
                                                << u"The text holds 1 control character and 1 NUL character, "
                                                   u"which Save leaves out of the file."_s
                                                << "abc"_ba;
    QTest::newRow("a no-break space is written as a space") << u"a\u00A0b"_s << QString() << "a b"_ba;
}

void TestLossNotices::typedCharactersTheCleanLeavesOut()
{
    QFETCH(QString, typed);
    QFETCH(QString, sentence);
    QFETCH(QByteArray, written);
    ScriptedWindow w;
    QVERIFY(put_file(path("t.txt"), ""));
    CodeEditor *editor = w->_open_in_tabs(w->left_tabs, path("t.txt"));
    editor->insertPlainText(typed);
    if (!sentence.isEmpty()) {
        QVERIFY(!w->_save_widget(editor));
        QCOMPARE(w.prompter->requests.size(), 1);
        QCOMPARE(w.prompter->requests[0].text, sentence + u"\n\nSave anyway?"_s);
        QCOMPARE(file_bytes(path("t.txt")), QByteArray());
        w.prompter->answers.enqueue(QMessageBox::Save);
    }
    QVERIFY(w->_save_widget(editor));
    QCOMPARE(file_bytes(path("t.txt")), written);
}

void TestLossNotices::focusGoesToTheNewCurrentEditorAfterCtrlW_data()
{
    QTest::addColumn<bool>("modified");
    QTest::newRow("unmodified tab") << false;
    QTest::newRow("after the save question") << true;
}

void TestLossNotices::focusGoesToTheNewCurrentEditorAfterCtrlW()
{
    QFETCH(bool, modified);
    ScriptedWindow w;
    show_active(w);
    CodeEditor *stays = w->_new_tab(w->left_tabs);
    CodeEditor *closes = w->_new_tab(w->left_tabs);
    QCOMPARE(QApplication::focusWidget(), closes);
    if (modified) {
        press(w.window.get(), Qt::Key_Q);
        w.prompter->answers.enqueue(QMessageBox::Discard);
    }
    // Ctrl+W under X11, Ctrl+F4 under the headless platform's Windows key scheme.
    QTest::keySequence(w->windowHandle(), w->close_tab_act->shortcut());
    QCOMPARE(w->left_tabs->count(), 1);
    QCOMPARE(w.prompter->requests.size(), modified ? 1 : 0);
    QCOMPARE(QApplication::focusWidget(), stays);
    // Typing goes straight into it, no click needed.
    press(w.window.get(), Qt::Key_O);
    press(w.window.get(), Qt::Key_K);
    QCOMPARE(stays->toPlainText(), "ok"_L1);
}

void TestLossNotices::openDialogNeverStartsInAPseudoFolder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("/proc") << "/proc";
    QTest::newRow("a process folder") << "/proc/self";
    QTest::newRow("/sys") << "/sys/kernel";
    QTest::newRow("/dev") << "/dev";
    QTest::newRow("a link into /proc") << "/dev/fd";
}

void TestLossNotices::openDialogNeverStartsInAPseudoFolder()
{
    QFETCH(QString, stored);
    if (!QFileInfo(stored).isDir())
        QSKIP("no such folder on this system");
    {
        QSettings store(u"Ulvenmark"_s, u"Quillmire"_s);
        store.setValue(u"last_open_folder"_s, stored);
    }
    // A later launch with the stored folder: Ctrl+O opens the dialog elsewhere.
    ScriptedWindow w;
    show_active(w);
    QCOMPARE(w->last_open_folder, stored);
    press(w.window.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(w.prompter->kinds(), QStringList{u"open"_s});
    QCOMPARE(w.prompter->requests[0].text, QString());

    // Opening a file there does not make it the next start.
    QVERIFY(put_file(path("real.txt"), "x"));
    w.prompter->openAnswers.enqueue({path("real.txt")});
    w->file_open();
    QCOMPARE(w->last_open_folder, dir->path());
    w.prompter->openAnswers.enqueue({u"/proc/version"_s});
    w->file_open();
    QCOMPARE(w->last_open_folder, dir->path());
    press(w.window.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(w.prompter->requests.last().text, dir->path());

    // Save As of a document bound to such a file starts outside it.
    CodeEditor *proc = qobject_cast<CodeEditor *>(w->left_tabs->currentWidget());
    QCOMPARE(proc->path, u"/proc/version"_s);
    w->_save_as_widget(proc);
    QCOMPARE(w.prompter->requests.last().kind, u"save"_s);
    QCOMPARE(w.prompter->requests.last().text, QDir(dir->path()).filePath(u"Untitled.txt"_s));
}

QTEST_MAIN(TestLossNotices)
#include "tst_lossnotices.moc"
