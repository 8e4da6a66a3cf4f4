/*
 * Drives the editor window's menus, shortcuts and context menu, and compares what they show and do
 * with tables written out in the tests. Before a test init() empties the settings and puts a new
 * ScriptedWindow in w, and cleanup() destroys it, so tests share no window. Tests that need the
 * keyboard focus or an open popup call showWindow() first; the others work on a window that was
 * never shown. itemsOf() turns a menu into strings and split() cuts the expected text the same
 * way, so the two sides compare as lists. namedActions() ties the names in the shortcut table to
 * the actions of the current window.
 */
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

// The menu bar and the editor context menu as a user meets them: what stands where, the
// keys that reach each menu and command, and the Help and About boxes.
class TestMenus : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Qt Test calls this after a failed test too, so an old window is gone before init() builds
    // the next one.
    void cleanup() { w.reset(); }

    void menuBarMatchesTheTables();
    void builtOnceOnly();
    void contextEntriesFollowTheStandardOnes();
    void rightClickShowsTheEntriesAndTargetsThatEditor();
    void findFromTheContextMenuSearchesThatEditor();
    void shortcutAndIconDisplay_data();
    void shortcutAndIconDisplay();
    void everyShortcutIsInTheTable();
    void shortcutAnswersWithFocusElsewhere_data();
    void shortcutAnswersWithFocusElsewhere();
    void altLetterOpensItsMenu_data();
    void altLetterOpensItsMenu();
    void f10ReachesTheMenuBar();
    void noAltChordChangesTheDocument();
    void helpAndAboutBoxes();

private:
    void showWindow();
    QHash<QString, QAction *> namedActions() const;
    // Two arrows are in use: w->window and w->prompter are members of the fixture itself, while
    // (*w)-> goes through the fixture to the EditorMain.
    std::unique_ptr<ScriptedWindow> w;
};

namespace {

// The expected lists write a separator as this same character, so a change here has to be made in
// them as well.
const QString Sep = QStringLiteral("—");

// What a user reads: the title without its access-key marker.
QString shownTitle(const QString &title)
{
    // remove() edits the string in place, so it works on a copy: "&File" comes back as "File" and
    // the menu keeps its title.
    QString out = title;
    return out.remove(QLatin1Char('&'));
}

// A menu's items as text, a separator as "—", a submenu as "Title > (its items)".
QStringList itemsOf(const QMenu *menu)
{
    QStringList out;
    // A submenu becomes one entry, however many items it has: Format stays "Word Wrap", "Font...",
    // but Line Endings with its five items is a single string with commas inside the parentheses.
    // Plain items keep their text as it is, so an "&" in one would show up as a difference from
    // the tables.
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            out << Sep;
        else if (QMenu *sub = action->menu())
            out << shownTitle(sub->title()) + QStringLiteral(" > (") + itemsOf(sub).join(QStringLiteral(", ")) + ')';
        else
            out << action->text();
    }
    return out;
}

// A right click as the window system delivers it: the press (which focuses the editor),
// the context-menu request, then the release once the menu has closed.
void rightClick(CodeEditor *editor, const QPoint &at)
{
    // The point is in viewport coordinates, here and in the release; the context-menu event
    // carries it a second time in screen coordinates.
    QTest::mousePress(editor->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
    // sendEvent() returns only when the menu's own loop has ended. Whatever reads and closes the
    // menu must therefore be scheduled before rightClick() is called.
    QApplication::sendEvent(editor->viewport(), &event);
    QTest::mouseRelease(editor->viewport(), Qt::RightButton, Qt::NoModifier, at);
}

// The blanks around the bar belong to the separator, and commas are left alone: "Word Wrap |
// Font..." gives two entries, while a submenu's list in parentheses stays one.
QStringList split(const QString &items)
{
    return items.split(QStringLiteral(" | "));
}

} // namespace

void TestMenus::init()
{
    // Done before the window is built, so that nothing it reads from the settings comes from an
    // earlier run. The File table below relies on this with its "No Recent Files" entry.
    use_empty_test_settings();
    w = std::make_unique<ScriptedWindow>();
}

void TestMenus::showWindow()
{
    w->window->show();
    // Shortcuts and focus changes work only in an active window, so being visible is not enough.
    QVERIFY(QTest::qWaitForWindowActive(w->window.get()));
}

// The comparison goes by position, on the bar and inside each menu: an item that is added, moved
// or renamed fails here until the table says the same.
void TestMenus::menuBarMatchesTheTables()
{
    // Both hash submenus of Tools hold these four items. This is the inner text of one entry as
    // itemsOf() joins it, so it uses commas and not the bars that split() looks for.
    const QString hashes = QStringLiteral("MD5, SHA-1, SHA-256, SHA-512");
    // Ellipses are compared as written: three dots in "Font..." and "Go to Line...", but the
    // single character U+2026 in the Compare menu's entries.
    const QList<std::pair<QString, QStringList>> expected = {
        {"File", split("New | Open | Open Recent > (No Recent Files, —, Clear Recent Files) | Save | Save As | Save text as PDF | — | Print | — | Close | — | Exit")},
        {"Edit", split("Undo | Redo | — | Cut | Copy | Paste | Delete | Select All | — | Go to Line... | — | "
                       "Find | Find Next | Find Previous | Replace | — | "
                       "Clear Search Highlight | Clear All Highlights | — | Move Tab Left | Move Tab Right")},
        {"Format", split("Word Wrap | Font...")},
        {"Encoding", split("UTF-8 | UTF-8-BOM | UTF-16 | UTF-16-LE | UTF-16-BE | UTF-32 | ASCII | LATIN-1 | "
                           "CP1252 | — | Line Endings > (LF, CR LF, CR, —, Keep the line endings of opened files) | — | "
                           "Reopen with Encoding... | Fix Garbled Text (Try All Encodings)... | "
                           "Remove Artifacts from Current File | \U0001F50D Encoding Diagnostics")},
        {"View", split("Zoom In | Zoom Out | — | Dark Mode")},
        {"Tools", split("Hash Current Document > (" + hashes + ") | Hash File... > (" + hashes + ") | — | "
                        "Syntax Check Current | Run Selected Tab in Console | — | \U0001F50D Encoding Diagnostics")},
        {"Mode", split("Plain Text | Python")},
        {"Compare", split(QString::fromUtf16(u"Compare\u2026 | Compare with open tab\u2026 | Run Compare | Compare Aligned | "
                                             u"Next Difference | Previous Difference | Ignore White-Space Changes | "
                                             u"— | Compare Mode"))},
        {"Help", split("Help | About")},
    };
    const QList<QAction *> bar = (*w)->menuBar()->actions();
    // Checked before the loop, which uses the bar's index to reach into expected.
    QCOMPARE(bar.size(), expected.size());
    for (int i = 0; i < bar.size(); ++i) {
        // menu() is null for a plain action on the bar, so it is checked before its title is read.
        QMenu *menu = bar[i]->menu();
        QVERIFY(menu);
        QCOMPARE(shownTitle(menu->title()), expected[i].first);
        const QStringList items = itemsOf(menu);
        // QCOMPARE reports only the sizes or the first entry that differs, so the whole menu is
        // printed first, in a form close to the table's own.
        if (items != expected[i].second)
            qWarning().noquote() << expected[i].first << "menu holds:" << items.join(" | ");
        QCOMPARE(items, expected[i].second);
    }
    // The members name the menus they hold.
    QCOMPARE(bar[0]->menu(), (*w)->file_menu);
    // Index 8 is the ninth and last title of the table; a menu inserted before Help moves it.
    QCOMPARE(bar[8]->menu(), (*w)->help_menu);
    // The encoding and mode items are their exclusive groups' actions.
    for (const auto &[codec, action] : (*w)->encoding_actions)
        QVERIFY((*w)->encoding_menu->actions().contains(action));
    // The Mode menu holds its group's actions and nothing else, so the lists must agree in order
    // too. The Encoding menu also has separators, a submenu and commands, so there only membership
    // is checked.
    QCOMPARE((*w)->mode_menu->actions(), (*w)->mode_group->actions());
}

// A second call of _create_menus() has to change nothing. The bar's actions are compared as
// pointers, so menus built anew under the same titles would fail as well; for File the number of
// items shows whether entries were added twice.
void TestMenus::builtOnceOnly()
{
    const QList<QAction *> before = (*w)->menuBar()->actions();
    const int fileItems = (*w)->file_menu->actions().size();
    (*w)->_create_menus();
    QCOMPARE((*w)->menuBar()->actions(), before);
    QCOMPARE((*w)->file_menu->actions().size(), fileItems);
}

namespace {

// Begins with the separator that divides the window's entries from the editor's standard ones. Two
// tests use it: one as the whole content of an empty menu, the other as the tail of a real popup.
// The dashes and ellipses are not ASCII, so both decode it with fromUtf8() before splitting.
const char *const ContextEntries =
    "— | Zoom In | Zoom Out | — | Syntax Check Current | — | Find | Find Next | Find Previous | Replace | — | "
    "Clear All Highlights | — | "
    "Move Tab Left | Move Tab Right | — | Compare\u2026 | Compare with open tab\u2026 | Run Compare";

} // namespace

void TestMenus::contextEntriesFollowTheStandardOnes()
{
    // A bare menu has no standard entries, so only what the window adds is compared.
    QMenu menu;
    (*w)->_add_editor_context_entries(&menu);
    QCOMPARE(itemsOf(&menu), split(QString::fromUtf8(ContextEntries)));
}

// The left editor is made the target beforehand, so the right one can be the target at the end
// only if the click itself moved it.
void TestMenus::rightClickShowsTheEntriesAndTargetsThatEditor()
{
    showWindow();
    (*w)->_enter_compare_mode();   // the right pane beside the left, with room to click in
    CodeEditor *left = (*w)->_new_tab((*w)->left_tabs, QStringLiteral("left"));
    CodeEditor *right = (*w)->_new_tab((*w)->right_tabs, QStringLiteral("right"));
    (*w)->_set_target_editor(left);
    QStringList shown;
    QStringList shortcuts;
    // The menu runs its own loop: read it and close it from inside that loop.
    QTimer::singleShot(50, this, [&] {
        // If no popup is up at this moment, shown stays empty and the size check after the click
        // fails.
        if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            shown = itemsOf(popup);
            for (QAction *action : popup->actions()) {
                // The key is noted only when the action shows it in context menus, so the later
                // comparison with "F5" covers the key and its display together.
                if (action->text() == QStringLiteral("Run Compare") && action->isShortcutVisibleInContextMenu())
                    shortcuts << action->shortcut().toString();
            }
            // Ends the menu's loop and lets rightClick() return. The lists captured by reference
            // are filled by then.
            popup->close();
        }
    });
    rightClick(right, QPoint(20, 10));
    const QStringList entries = split(QString::fromUtf8(ContextEntries));
    // Strictly more entries than the window adds: the rest must be the editor's standard ones.
    QVERIFY2(shown.size() > entries.size(), qPrintable(shown.join(" | ")));
    // The editor's standard entries come first, the window's after them.
    QVERIFY(shown.first().remove('&').startsWith(QStringLiteral("Undo")));
    // The window's part is taken from the end, so the number of standard entries does not matter.
    // ContextEntries makes 19 entries; with 28 items shown, the comparison would start at index 9.
    QCOMPARE(shown.mid(shown.size() - entries.size()), entries);
    QCOMPARE(shortcuts, QStringList{QStringLiteral("F5")});
    QCOMPARE((*w)->_current(), right);
}

// Both editors hold the word and the left one has the focus. A search that followed the focus
// would leave two results on the left; the right answer is one on the right and none on the left.
void TestMenus::findFromTheContextMenuSearchesThatEditor()
{
    showWindow();
    (*w)->_enter_compare_mode();   // the right pane beside the left, with room to click in
    CodeEditor *left = (*w)->_new_tab((*w)->left_tabs, QStringLiteral("word word"));
    CodeEditor *right = (*w)->_new_tab((*w)->right_tabs, QStringLiteral("a word"));
    (*w)->left_tabs->setCurrentWidget(left);
    left->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), left);
    // Find asks for its text through the prompter, so the answer must be waiting before the entry
    // is chosen.
    w->prompter->textAnswers << QStringLiteral("word");
    bool chosen = false;
    // Chosen as a user does: the entry made current in the open menu, then Return.
    QTimer::singleShot(50, this, [&] {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup)
            return;
        for (QAction *action : popup->actions()) {
            if (action->text() == QStringLiteral("Find")) {
                popup->setActiveAction(action);
                chosen = true;
            }
        }
        // Without a Find entry Escape closes the menu, so the test fails at the check of chosen
        // instead of staying in the menu's loop.
        QTest::keyClick(popup, chosen ? Qt::Key_Return : Qt::Key_Escape);
    });
    rightClick(right, QPoint(20, 10));
    QVERIFY(chosen);
    // Waits for the prompt, and accepts exactly one, of kind "text".
    QTRY_COMPARE(w->prompter->kinds(), QStringList{QStringLiteral("text")});
    QCOMPARE(right->_search_results.size(), 1);
    QVERIFY(left->_search_results.isEmpty());
}

void TestMenus::shortcutAndIconDisplay_data()
{
    QTest::addColumn<QString>("label");
    const char *const labels[] = {
        "Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All", "New", "Open", "Save", "Save As",
        "Save text as PDF", "Print", "Close", "Find", "Find Next", "Find Previous", "Replace",
        "Clear Search Highlight", "Clear All Highlights", "Move Tab Left", "Move Tab Right",
        "Syntax Check Current", "Run Selected Tab in Console", "Compare Mode", "Compare\u2026",
        "Compare with open tab\u2026", "Run Compare", "Compare Aligned", "Next Difference",
        "Previous Difference",
        "Fix Garbled Text (Try All Encodings)...", "Zoom In", "Zoom Out"};
    // The label serves as the row's name and, decoded from UTF-8, as the text to look for, since
    // some labels contain U+2026.
    for (const char *label : labels)
        QTest::newRow(label) << QString::fromUtf8(label);
}

void TestMenus::shortcutAndIconDisplay()
{
    QFETCH(QString, label);
    QList<QAction *> found;
    // Searches the window's own action list, not the menus. A label must be there exactly once: an
    // action never added to the window gives 0, two actions with the same text give 2.
    for (QAction *action : (*w)->actions()) {
        if (action->text() == label)
            found << action;
    }
    QCOMPARE(found.size(), 1);
    // An action without its own setting follows an application-wide default for both properties,
    // so what counts here is the value in effect.
    QVERIFY(found[0]->isShortcutVisibleInContextMenu());
    QVERIFY(!found[0]->isIconVisibleInMenu());
}

// The shortcut table can hold only names: Qt Test runs a _data function before init(), when there
// is no window yet, and every row then gets a new one. The names are looked up here while the test
// runs. An unknown name gives a null action, which the test checks for.
QHash<QString, QAction *> TestMenus::namedActions() const
{
    EditorMain *m = w->window.get();
    return {
        {"new_act", m->new_act}, {"open_act", m->open_act}, {"save_act", m->save_act},
        {"save_as_act", m->save_as_act}, {"print_act", m->print_act}, {"close_tab_act", m->close_tab_act},
        {"undo_act", m->undo_act}, {"redo_act", m->redo_act}, {"cut_act", m->cut_act},
        {"copy_act", m->copy_act}, {"paste_act", m->paste_act}, {"delete_act", m->delete_act},
        {"select_all_act", m->select_all_act}, {"goto_line_act", m->goto_line_act},
        {"find_act", m->find_act}, {"find_next_act", m->find_next_act}, {"find_prev_act", m->find_prev_act},
        {"replace_act", m->replace_act}, {"clear_search_highlight_act", m->clear_search_highlight_act},
        {"clear_all_highlights_act", m->clear_all_highlights_act},
        {"move_tab_left_act", m->move_tab_left_act}, {"move_tab_right_act", m->move_tab_right_act},
        {"fix_garbled_act", m->fix_garbled_act}, {"encoding_diagnostics_act", m->encoding_diagnostics_act},
        {"zoom_in_act", m->zoom_in_act}, {"zoom_out_act", m->zoom_out_act},
        {"syntax_check_act", m->syntax_check_act}, {"run_console_act", m->run_console_act},
        {"compare_file_act", m->compare_file_act}, {"compare_with_tab_act", m->compare_with_tab_act},
        {"compare_run_act", m->compare_run_act}, {"compare_aligned_act", m->compare_aligned_act},
        {"next_difference_act", m->next_difference_act},
        {"previous_difference_act", m->previous_difference_act},
    };
}

void TestMenus::shortcutAnswersWithFocusElsewhere_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QKeySequence>("key");  // the platform's key where the command takes a standard one
    // A standard key stands for the platform's first binding, so a command with several keys is
    // tried with that one.
    QTest::newRow("New") << "new_act" << QKeySequence(QKeySequence::New);
    QTest::newRow("Open") << "open_act" << QKeySequence(QKeySequence::Open);
    QTest::newRow("Save") << "save_act" << QKeySequence(QKeySequence::Save);
    QTest::newRow("Save As") << "save_as_act" << QKeySequence("Ctrl+Shift+S");
    QTest::newRow("Print") << "print_act" << QKeySequence(QKeySequence::Print);
    QTest::newRow("Close") << "close_tab_act" << QKeySequence(QKeySequence::Close);
    QTest::newRow("Undo") << "undo_act" << QKeySequence(QKeySequence::Undo);
    // Rows written as text expect the same key on every platform: Redo must answer to Ctrl+Y even
    // where the standard key for it is another.
    QTest::newRow("Redo") << "redo_act" << QKeySequence("Ctrl+Y");
    QTest::newRow("Cut") << "cut_act" << QKeySequence(QKeySequence::Cut);
    QTest::newRow("Copy") << "copy_act" << QKeySequence(QKeySequence::Copy);
    QTest::newRow("Paste") << "paste_act" << QKeySequence(QKeySequence::Paste);
    QTest::newRow("Delete") << "delete_act" << QKeySequence("Del");
    QTest::newRow("Select All") << "select_all_act" << QKeySequence(QKeySequence::SelectAll);
    QTest::newRow("Go to Line") << "goto_line_act" << QKeySequence("Ctrl+G");
    QTest::newRow("Find") << "find_act" << QKeySequence(QKeySequence::Find);
    QTest::newRow("Find Next") << "find_next_act" << QKeySequence("F3");
    QTest::newRow("Find Previous") << "find_prev_act" << QKeySequence("Shift+F3");
    QTest::newRow("Replace") << "replace_act" << QKeySequence("Ctrl+H");
    QTest::newRow("Clear Search Highlight") << "clear_search_highlight_act" << QKeySequence("Ctrl+Shift+K");
    QTest::newRow("Clear All Highlights") << "clear_all_highlights_act" << QKeySequence("Ctrl+Alt+K");
    QTest::newRow("Move Tab Left") << "move_tab_left_act" << QKeySequence("Ctrl+Shift+,");
    QTest::newRow("Move Tab Right") << "move_tab_right_act" << QKeySequence("Ctrl+Shift+.");
    QTest::newRow("Fix Garbled Text") << "fix_garbled_act" << QKeySequence("Ctrl+Shift+E");
    QTest::newRow("Encoding Diagnostics") << "encoding_diagnostics_act" << QKeySequence("Ctrl+Shift+G");
    QTest::newRow("Zoom In") << "zoom_in_act" << QKeySequence(QKeySequence::ZoomIn);
    QTest::newRow("Zoom Out") << "zoom_out_act" << QKeySequence(QKeySequence::ZoomOut);
    QTest::newRow("Syntax Check Current") << "syntax_check_act" << QKeySequence("Ctrl+Shift+Y");
    QTest::newRow("Run Selected Tab in Console") << "run_console_act" << QKeySequence("Ctrl+Shift+R");
    QTest::newRow("Compare") << "compare_file_act" << QKeySequence("Ctrl+Alt+D");
    QTest::newRow("Compare with open tab") << "compare_with_tab_act" << QKeySequence("Ctrl+Shift+D");
    QTest::newRow("Run Compare") << "compare_run_act" << QKeySequence("F5");
    QTest::newRow("Compare Aligned") << "compare_aligned_act" << QKeySequence("Shift+F5");
    QTest::newRow("Next Difference") << "next_difference_act" << QKeySequence("F7");
    QTest::newRow("Previous Difference") << "previous_difference_act" << QKeySequence("Shift+F7");
}

void TestMenus::everyShortcutIsInTheTable()
{
    // A command given a shortcut later must join the table above, so its key is tried too.
    QList<QAction *> tabled = namedActions().values();
    for (QAction *action : (*w)->findChildren<QAction *>()) {
        // findChildren() also descends into child widgets, so the parent test leaves out actions
        // that belong to a menu or an editor.
        if (action->shortcut().isEmpty() || action->parent() != w->window.get())
            continue;
        // A new command with a key needs two entries: one in namedActions(), checked here, and a
        // row in shortcutAnswersWithFocusElsewhere_data(), which gets the key pressed.
        QVERIFY2(tabled.contains(action), qPrintable(action->text()));
        // Being in the window's own action list is what lets a key work while the focus is outside
        // the menus.
        QVERIFY2((*w)->actions().contains(action), qPrintable(action->text()));
    }
}

void TestMenus::shortcutAnswersWithFocusElsewhere()
{
    QFETCH(QString, name);
    QFETCH(QKeySequence, key);
    QAction *action = namedActions().value(name);
    QVERIFY(action);
    QCOMPARE(action->shortcut(), key);
    showWindow();
    (*w)->_new_tab((*w)->left_tabs, QStringLiteral("text"));
    // The focus is on the pane's tab bar, outside every editor and menu.
    QTabBar *bar = (*w)->left_tabs->tabBar();
    bar->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), bar);
    // Exactly one signal is expected. A disabled action gives 0, and so does a key shared by two
    // active actions, because Qt then treats it as ambiguous and triggers neither.
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keySequence(bar, key);
    QCOMPARE(triggered.size(), 1);
}

void TestMenus::altLetterOpensItsMenu_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("key");
    QTest::newRow("File") << "File" << int(Qt::Key_F);
    QTest::newRow("Edit") << "Edit" << int(Qt::Key_E);
    // File and Edit hold F and E, so Format answers to O and Encoding to N. The nine letters must
    // stay different, or a chord would no longer lead to one certain menu.
    QTest::newRow("Format") << "Format" << int(Qt::Key_O);
    QTest::newRow("Encoding") << "Encoding" << int(Qt::Key_N);
    QTest::newRow("View") << "View" << int(Qt::Key_V);
    QTest::newRow("Tools") << "Tools" << int(Qt::Key_T);
    QTest::newRow("Mode") << "Mode" << int(Qt::Key_M);
    QTest::newRow("Compare") << "Compare" << int(Qt::Key_C);
    QTest::newRow("Help") << "Help" << int(Qt::Key_H);
}

// The chord goes to the focused editor, where it could also end up as typed text; the last
// comparison shows that it opened the menu and typed nothing.
void TestMenus::altLetterOpensItsMenu()
{
    QFETCH(QString, title);
    QFETCH(int, key);
    showWindow();
    CodeEditor *editor = (*w)->_new_tab((*w)->left_tabs, QStringLiteral("abc"));
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    QTest::keyClick(editor, Qt::Key(key), Qt::AltModifier);
    QMenu *popup = nullptr;
    // The assignment inside the macro is intended: the expression is repeated until a menu is open
    // or the time runs out.
    QTRY_VERIFY(popup = qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    QCOMPARE(shownTitle(popup->title()), title);
    QTest::keyClick(popup, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(editor->toPlainText(), QStringLiteral("abc"));
}

void TestMenus::f10ReachesTheMenuBar()
{
    showWindow();
    CodeEditor *editor = (*w)->_new_tab((*w)->left_tabs, QStringLiteral("abc"));
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    QTest::keyClick(editor, Qt::Key_F10);
    QMenu *popup = nullptr;
    QTRY_VERIFY(popup = qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    // F10 has to open the first menu of the bar, not merely highlight its title.
    QCOMPARE(popup, (*w)->file_menu);
    // The arrow keys go on along the bar.
    QTest::keyClick(popup, Qt::Key_Right);
    QTRY_COMPARE(QApplication::activePopupWidget(), (*w)->edit_menu);
    // The popup is fetched again because the variable still points to the File menu, which Right
    // has left for Edit.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(editor->toPlainText(), QStringLiteral("abc"));
}

// Tries 26 letters, 10 digits and 9 other keys with Alt and with Alt+Shift, 90 chords in all.
// Ctrl+Alt is not among them: Ctrl+Alt+K and Ctrl+Alt+D are commands in the shortcut table.
void TestMenus::noAltChordChangesTheDocument()
{
    showWindow();
    CodeEditor *editor = (*w)->_new_tab((*w)->left_tabs, QStringLiteral("abc"));
    editor->document()->setModified(false);
    QList<Qt::Key> keys;
    // Qt numbers the letter keys, and likewise the digit keys, without gaps, so a range covers
    // them.
    for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
        keys << Qt::Key(k);
    for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
        keys << Qt::Key(k);
    keys << Qt::Key_Space << Qt::Key_Comma << Qt::Key_Period << Qt::Key_Minus << Qt::Key_Slash
         << Qt::Key_Return << Qt::Key_Tab << Qt::Key_Backspace << Qt::Key_Delete;
    // The first element is wrapped so that both have the type KeyboardModifiers; a braced list of
    // mixed types would not compile in this loop.
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | Qt::ShiftModifier}) {
        for (Qt::Key key : keys) {
            // The chord before may have moved the focus, for instance by opening a menu, and a
            // chord that starts outside the editor would prove nothing.
            editor->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), editor);
            QTest::keyClick(editor, key, mods);
            // A chord that opened a menu is closed again before the next.
            while (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            // Compared after every chord so that the message can name the one that typed
            // something.
            QVERIFY2(editor->toPlainText() == QStringLiteral("abc"),
                     qPrintable(QKeySequence(mods | key).toString() + " gave " + editor->toPlainText()));
        }
    }
    // Catches what the text comparison cannot: an edit that left the same characters behind.
    QVERIFY(!editor->document()->isModified());
    // Typing itself still types.
    editor->setFocus();
    // An editor that received no keys at all would have passed everything above; this shows that
    // they do arrive.
    QTest::keyClicks(editor, QStringLiteral("x"));
    QVERIFY(editor->toPlainText().contains('x'));
}

void TestMenus::helpAndAboutBoxes()
{
    (*w)->help_act->trigger();
    (*w)->about_act->trigger();
    // Both boxes go through the prompter, which records them in the order of the calls: index 0 is
    // Help, 1 is About.
    QCOMPARE(w->prompter->requests.size(), 2);
    const auto &help = w->prompter->requests[0];
    QCOMPARE(help.kind, QStringLiteral("information"));
    QCOMPARE(help.title, QStringLiteral("Help"));
    // The full text is fixed here, including the keys for moving tabs. They must agree with the
    // rows "Ctrl+Shift+," and "Ctrl+Shift+." of the shortcut table.
    QCOMPARE(help.text, QString::fromUtf16(
        u"Quillmire - User Guide\n\nAll commands target the clicked tab. Compare is whitespace-sensitive "
        u"with character-level highlights.\n\nRight-click or click inside a tab to make it the target for "
        u"File/Edit/Compare actions.\nUse Compare \u2192 Compare\u2026 or Compare with open tab\u2026; the "
        u"clicked tab is the base side.\n\nKeyboard shortcuts: Ctrl+Shift+, (Move Tab Left), Ctrl+Shift+. "
        u"(Move Tab Right)"));
    const auto &about = w->prompter->requests[1];
    QCOMPARE(about.kind, QStringLiteral("about"));
    QCOMPARE(about.title, QStringLiteral("About"));
    // Only the beginning is fixed; what follows the name may change without touching this test.
    QVERIFY(about.text.startsWith(QStringLiteral("Quillmire ")));
    // Having no key, the two commands are passed over by everyShortcutIsInTheTable() and need no
    // entry in namedActions().
    QVERIFY((*w)->help_act->shortcut().isEmpty());
    QVERIFY((*w)->about_act->shortcut().isEmpty());
}

// Creates the QApplication that widgets need. The .moc file is included after it because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
