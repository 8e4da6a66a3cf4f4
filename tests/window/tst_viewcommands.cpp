/*
 * Triggers the window's view actions (dark mode, zoom, font, word wrap, find) and checks what they
 * leave in the editors, the painted pixels, the status text and the stored settings. Tests build a
 * fresh ScriptedWindow: its arrow operator reaches the window under test, and its prompter hands
 * out dialog answers queued beforehand and records the requests. Settings are the one state that
 * outlives a window, so init() empties them before a test, and the restart checks rely on them
 * staying put within one.
 */
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

// Qt Test finds the private slots by name: init() runs before each test function and each data
// row, and a slot ending in _data supplies the rows for its namesake.
class TestViewCommands : public QObject {
    Q_OBJECT
private slots:
    void init();

    void darkThemeOnRealWidgets();
    void lightModeMessageAndStore();
    void zoom_data();
    void zoom();
    void zoomByKeyboard();
    void zoomWithoutTargetDoesNothing();
    void fontForAllNotForLaterTabs();
    void fontDialogCancelledChangesNothing();
    void tabsStartInTheCodeFont();
    void marksReadableInTheDarkTheme_data();
    void marksReadableInTheDarkTheme();
    void wordWrapForAllAndAfterRestart();

private:
    static QColor pixel_in(QWidget *window, QWidget *part, QPoint at);
};

void TestViewCommands::init()
{
    // Without this, a dark_mode of true stored by one test would start the next window dark, and
    // its first trigger would switch to light instead.
    use_empty_test_settings();
}

// The colour the window shows at a point of one of its parts, as painted on screen.
QColor TestViewCommands::pixel_in(QWidget *window, QWidget *part, QPoint at)
{
    const QImage picture = window->grab().toImage();
    // mapTo() gives logical window coordinates, but the image is in device pixels: at a ratio of
    // 2, the point (10, 1) is read at (20, 2).
    return picture.pixelColor(part->mapTo(window, at) * picture.devicePixelRatio());
}

void TestViewCommands::darkThemeOnRealWidgets()
{
    ScriptedWindow window;
    QVERIFY(window.shown());
    window->_new_tab(window->left_tabs, QStringLiteral("text"));
    // Points clear of any text: the top edge of the middle of the status bar, the empty
    // right end of the menu bar, the lower right of the text area.
    QStatusBar *bar = window->status;
    const QPoint statusPoint(bar->width() / 2, 1);
    const QPoint menuPoint(window->menuBar()->width() - 3, window->menuBar()->height() / 2);
    // The light colour is checked first, so that the black found at the same point later must come
    // from the switch.
    QCOMPARE(pixel_in(window.window.get(), bar, statusPoint), QColor(0xf5, 0xf5, 0xf5));
    window->dark_mode_act->trigger();
    QVERIFY(window->dark_mode);
    QCOMPARE(pixel_in(window.window.get(), bar, statusPoint), QColor(0, 0, 0));
    QCOMPARE(pixel_in(window.window.get(), window->menuBar(), menuPoint), QColor(0x2d, 0x2d, 0x30));
    CodeEditor *editor = window->_current();
    QWidget *text = editor->viewport();
    // The only word in the document sits at the top left, so 20 pixels in from the opposite corner
    // there is plain background.
    QCOMPARE(pixel_in(window.window.get(), text, QPoint(text->width() - 20, text->height() - 20)),
             QColor(0x1e, 0x1e, 0x1e));
    QCOMPARE(editor->palette().color(QPalette::Highlight), QColor(0xff, 0xff, 0x00));
    QCOMPARE(editor->palette().color(QPalette::HighlightedText), QColor(0, 0, 0));
    QCOMPARE(window.status(), QStringLiteral("Switched to Dark Mode"));
    QSettings store;
    QCOMPARE(store.value(QStringLiteral("dark_mode")).toBool(), true);
}

void TestViewCommands::lightModeMessageAndStore()
{
    // Must be stored before the window is built, which takes its starting theme from it; the
    // trigger below then switches dark mode off.
    QSettings(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire")).setValue(QStringLiteral("dark_mode"), true);
    ScriptedWindow window;
    QVERIFY(window->dark_mode_act->isChecked());
    window->dark_mode_act->trigger();
    QCOMPARE(window.status(), QStringLiteral("Switched to Light Mode"));
    // A missing key would read as false too. Only because true was stored above does this show
    // that the switch reached the store.
    QCOMPARE(QSettings().value(QStringLiteral("dark_mode")).toBool(), false);
}

void TestViewCommands::zoom_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("in");
    QTest::addColumn<int>("expected");
    QTest::newRow("in from 10") << 10 << true << 11;
    QTest::newRow("out from 10") << 10 << false << 9;
    // 6 is the smallest size zooming out leads to.
    QTest::newRow("out at 6 stays 6") << 6 << false << 6;
    // The lower limit applies to the result, not to the step: 5 - 1 = 4 is below 6, so the font
    // grows to 6.
    QTest::newRow("out from 5 goes up to 6") << 5 << false << 6;
}

void TestViewCommands::zoom()
{
    QFETCH(int, target);
    QFETCH(bool, in);
    QFETCH(int, expected);
    ScriptedWindow window;
    CodeEditor *other = window->_new_tab(window->right_tabs);
    // Differs from the target in family, size and style, to show which of them zoom carries over.
    QFont otherFont(QStringLiteral("DejaVu Serif"), 20);
    otherFont.setItalic(true);
    other->setFont(otherFont);
    CodeEditor *editor = window->_new_tab(window->left_tabs);
    QFont font = editor->font();
    font.setPointSize(target);
    editor->setFont(font);
    // The target's size decides for all editors: in the first row the target goes from 10 to 11,
    // and the other editor drops from 20 to 11 rather than rising to 21.
    window->_set_target_editor(editor);
    (in ? window->zoom_in_act : window->zoom_out_act)->trigger();
    QCOMPARE(editor->font().pointSize(), expected);
    QCOMPARE(other->font().pointSize(), expected);
    // Only the size changes: each editor keeps its family and style.
    QCOMPARE(other->font().family(), otherFont.family());
    QVERIFY(other->font().italic());
    QCOMPARE(window.status(), QStringLiteral("Font size: %1").arg(expected));
}

void TestViewCommands::zoomByKeyboard()
{
    ScriptedWindow window;
    QVERIFY(window.shown());
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("x"));
    const int before = editor->font().pointSize();
    // Asks Qt for the platform's own zoom key, since the combination differs between systems; [0]
    // is the first key press of the sequence.
    const QKeyCombination zoomIn = QKeySequence(QKeySequence::ZoomIn)[0];
    QTest::keyClick(editor, zoomIn.key(), zoomIn.keyboardModifiers());
    QCOMPARE(editor->font().pointSize(), before + 1);
    const QKeyCombination zoomOut = QKeySequence(QKeySequence::ZoomOut)[0];
    QTest::keyClick(editor, zoomOut.key(), zoomOut.keyboardModifiers());
    // Twice, to pass the starting size: from 10 the steps are 11, 10, 9.
    QTest::keyClick(editor, zoomOut.key(), zoomOut.keyboardModifiers());
    QCOMPARE(editor->font().pointSize(), before - 1);
    // The keys must act as commands only, leaving no plus or minus sign in the text.
    QCOMPARE(editor->toPlainText(), QStringLiteral("x"));
}

void TestViewCommands::zoomWithoutTargetDoesNothing()
{
    ScriptedWindow window;
    // No tab has been opened, so there is no editor to act on: neither action may report anything,
    // and the font action may not even ask.
    window->zoom_in_act->trigger();
    window->font_act->trigger();
    QCOMPARE(window.status(), QString());
    QVERIFY(window.prompter->requests.isEmpty());
}

void TestViewCommands::fontForAllNotForLaterTabs()
{
    ScriptedWindow window;
    CodeEditor *left = window->_new_tab(window->left_tabs);
    CodeEditor *right = window->_new_tab(window->right_tabs);
    // A copy, because the editor's own font is replaced below and the later tab is compared with
    // the first one.
    const QFont standard = left->font();
    const QFont chosen(QStringLiteral("DejaVu Sans Mono"), 17);
    // Queued before the trigger, as the action asks for the font while it runs.
    window.prompter->fontAnswers.enqueue(chosen);
    window->font_act->trigger();
    QCOMPARE(window.prompter->requests.at(0).title, QStringLiteral("Choose Font"));
    QCOMPARE(left->font(), chosen);
    QCOMPARE(right->font(), chosen);
    CodeEditor *later = window->_new_tab(window->left_tabs);
    QCOMPARE(later->font(), standard);
}

void TestViewCommands::tabsStartInTheCodeFont()
{
    ScriptedWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window.get()));
    CodeEditor *first = window->_new_tab(window->left_tabs, QStringLiteral("text"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QCOMPARE(first->font().family(), fixed.family());
    // QFont holds only what was asked for; QFontInfo tells which font the system really matched,
    // and that one must be fixed pitch.
    QVERIFY(QFontInfo(first->font()).fixedPitch());
    QCOMPARE(QFontMetrics(first->font()).horizontalAdvance(QLatin1Char('i')),
             QFontMetrics(first->font()).horizontalAdvance(QLatin1Char('W')));
    // pointSize() is -1 for a font sized in pixels; the application font's size is then expected
    // instead.
    QCOMPARE(first->font().pointSize(), fixed.pointSize() > 0 ? fixed.pointSize() : QApplication::font().pointSize());
    // Zoom acts on it as on any font, and a later tab starts with it again.
    window->zoom_in_act->trigger();
    QCOMPARE(first->font().pointSize(), CodeEditor::default_font().pointSize() + 1);
    QCOMPARE(first->font().family(), fixed.family());
    CodeEditor *later = window->_new_tab(window->right_tabs);
    QCOMPARE(later->font(), CodeEditor::default_font());
    // Nothing of it is stored.
    QVERIFY(!window->settings.allKeys().join(QLatin1Char(' ')).contains(QLatin1String("font"), Qt::CaseInsensitive));
}

void TestViewCommands::marksReadableInTheDarkTheme_data()
{
    QTest::addColumn<bool>("compare");
    QTest::newRow("find marks") << false;
    QTest::newRow("compare marks") << true;
}

void TestViewCommands::marksReadableInTheDarkTheme()
{
    QFETCH(bool, compare);
    ScriptedWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window.get()));
    window->dark_mode_act->trigger();
    // Eight wide letters give the pixel count below plenty of glyph to find, and the second line
    // is the same in both compared texts, so just one line differs.
    CodeEditor *editor = window->_new_tab(window->left_tabs, QStringLiteral("WWWWWWWW\nsame\n"));
    if (compare) {
        window->_new_tab(window->left_tabs, QStringLiteral("xx\nsame\n"));
        // The compare marks appear with the two texts on opposite sides, so the second tab moves
        // to the right.
        window->_move_tab_between(window->left_tabs, window->right_tabs, 1, true);
        QCOMPARE(editor->_diff_highlights.size(), 1);
    } else {
        window.prompter->textAnswers.enqueue(QStringLiteral("WWWWWWWW"));
        window->find_act->trigger();
        QCOMPARE(editor->_search_results.size(), 1);
    }
    // The cursor elsewhere, so that the mark is not under the selection's colours.
    editor->moveCursor(QTextCursor::End);
    const QList<QTextEdit::ExtraSelection> selections = editor->extraSelections();
    QCOMPARE(selections.size(), 2);   // the current line, then the mark
    // Needed beside the colour check: an unset foreground comes back as a default brush, whose
    // colour is black as well.
    QVERIFY(selections[1].format.hasProperty(QTextFormat::ForegroundBrush));
    QCOMPARE(selections[1].format.foreground().color(), QColor(0, 0, 0));
    // rgb() leaves out the alpha value, so a translucent yellow would pass too.
    QCOMPARE(selections[1].format.background().color().rgb(), QColor(255, 255, 0).rgb());

    // On screen: the glyphs on the mark are dark, none of them white.
    QTextCursor start(editor->document());
    QTextCursor end(editor->document());
    end.setPosition(8);
    // Positions 0 and 8 enclose the eight letters. The trim keeps the mark's edges, where other
    // colours may blend in, out of the count.
    const QRect mark = editor->cursorRect(start).united(editor->cursorRect(end)).adjusted(2, 1, -2, -1);
    const QImage shot = editor->viewport()->grab().toImage();
    int dark = 0;
    int white = 0;
    for (int y = mark.top(); y <= mark.bottom(); ++y) {
        for (int x = mark.left(); x <= mark.right(); ++x) {
            const QColor c = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
            // Each comparison adds 0 or 1. The yellow mark sums to 510 and black to 0, so below
            // 200 is glyph.
            dark += c.red() + c.green() + c.blue() < 200;
            // Yellow has no blue, nor has black blended into it, so a high blue value means white.
            white += c.blue() > 200;
        }
    }
    QVERIFY2(dark > 0 && white == 0, qPrintable(QStringLiteral("%1 dark, %2 white").arg(dark).arg(white)));

    // Back in the light theme the marks keep the text's own colour.
    window->dark_mode_act->trigger();
    // Asks the editor again, since the list taken above is a copy from the dark theme.
    QVERIFY(!editor->extraSelections().at(1).format.hasProperty(QTextFormat::ForegroundBrush));
}

void TestViewCommands::fontDialogCancelledChangesNothing()
{
    ScriptedWindow window;
    CodeEditor *editor = window->_new_tab(window->left_tabs);
    const QFont before = editor->font();
    // No font answer is queued, which stands for the cancelled dialog.
    window->font_act->trigger();
    QCOMPARE(editor->font(), before);
}

void TestViewCommands::wordWrapForAllAndAfterRestart()
{
    {
        // The inner block destroys this window before the next is built, as a restart would; only
        // the settings carry over.
        ScriptedWindow window;
        CodeEditor *open = window->_new_tab(window->right_tabs);
        QVERIFY(!window->word_wrap_act->isChecked());
        window->word_wrap_act->trigger();
        QCOMPARE(open->wordWrapMode(), QTextOption::WordWrap);
        QCOMPARE(window->_new_tab(window->left_tabs)->wordWrapMode(), QTextOption::WordWrap);
        // Written at once, not only when the window closes.
        QCOMPARE(QSettings().value(QStringLiteral("word_wrap_on")).toBool(), true);
        QCOMPARE(window.status(), QString());
    }
    ScriptedWindow again;
    QVERIFY(again->word_wrap_act->isChecked());
    QCOMPARE(again->_new_tab(again->left_tabs)->wordWrapMode(), QTextOption::WordWrap);
    // The stored setting made the action start checked, so this trigger turns wrapping off, in the
    // open tab too.
    again->word_wrap_act->trigger();
    QCOMPARE(again->_current()->wordWrapMode(), QTextOption::NoWrap);
}

QTEST_MAIN(TestViewCommands)
#include "tst_viewcommands.moc"
