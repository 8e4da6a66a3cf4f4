/*
 * Drives a complete window through the ways a tab can change its place and checks the panes'
 * titles, the target editor, the mode and the recorded prompts afterwards. init builds a fresh
 * window for each test, tab() fills the panes, and a test then triggers an action, opens a tab-bar
 * menu with a scripted answer, or plays a mouse drag. Menus and warnings do not wait for a user:
 * the fixture's prompter records them and takes menu answers from a queue that must be filled
 * beforehand. Drags with the mouse need a platform that can run them, while the parsing of the
 * drag text and the refusal of bad drops are tested without one.
 */
#include "compare/draggabletabbar.h"
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

// Tabs moving between the panes and within them: by command, by the tab-bar menus and by
// dragging a tab from one bar onto the other.
class TestTabMoves : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Destroys the window after each test and each data row, so no tab, mode or recorded prompt
    // reaches the next one.
    void cleanup() { w.reset(); }

    void dragTextParsing_data();
    void dragTextParsing();
    void moveTabLeftAndRight_data();
    void moveTabLeftAndRight();
    void moveKeepsTheSameEditor();
    void moveOnlyLeftTabRight();
    void moveRightTabLeftStaysInCompare();
    void moveToRightPaneCompares();
    void tabBarMenuLeft();
    void tabBarMenuClosedKeepsTarget();
    void tabBarMenuRightPane();
    void realDragOntoATab();
    void realDragOntoEmptyPane();
    void foreignDropsIgnored_data();
    void foreignDropsIgnored();

private:
    CodeEditor *tab(QTabWidget *pane, const QString &name, const QString &text = QString());
    QStringList titles(QTabWidget *pane) const;
    // w-> reaches the fixture's own members, such as prompter, status() and shown(), while (*w)->
    // goes through the fixture's operator-> to the panes, actions and mode of the window.
    std::unique_ptr<ScriptedWindow> w;
};

void TestTabMoves::init()
{
    // Comes before the window is built, so that settings read during construction are already the
    // empty ones.
    use_empty_test_settings();
    w = std::make_unique<ScriptedWindow>();
}

// Adds an unmodified tab whose text is its name unless another text is given. The path lies in a
// made-up folder, and the title is set from it without touching the disk in the test itself. A
// caller that adds several tabs to a pane finds the last one current.
CodeEditor *TestTabMoves::tab(QTabWidget *pane, const QString &name, const QString &text)
{
    // A tab for the right pane first switches the window to Compare, so a test that wants Mono
    // with tabs on the right has to switch back afterwards.
    if (pane == (*w)->right_tabs)
        (*w)->_enter_compare_mode();
    CodeEditor *editor = (*w)->_new_tab(pane, text.isEmpty() ? name : text);
    editor->path = QStringLiteral("/nowhere/") + name;
    // Cleared before the retitling, or the title could carry the "*" of a modified document and
    // the title lists in the tests would not match.
    editor->document()->setModified(false);
    (*w)->_retitle(editor);
    return editor;
}

QStringList TestTabMoves::titles(QTabWidget *pane) const
{
    QStringList out;
    for (int i = 0; i < pane->count(); ++i)
        out << pane->tabText(i);
    return out;
}

// The text has three fields, pane, index and title, parted by colons. In the rows that are not
// valid the last three columns are fillers that the test does not read.
void TestTabMoves::dragTextParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint64>("pane");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "140234:2:a.txt" << true << quint64(140234) << 2 << "a.txt";
    // Only the first two colons part fields; the rest belong to the title, here C:\x:y.txt, so
    // file names with colons survive a drag.
    QTest::newRow("title with colons") << "7:0:C:\\x:y.txt" << true << quint64(7) << 0 << "C:\\x:y.txt";
    QTest::newRow("empty title") << "7:1:" << true << quint64(7) << 1 << "";
    QTest::newRow("modified mark travels") << "7:1:*a.py" << true << quint64(7) << 1 << "*a.py";
    // Parsing accepts the sign and hands on -1. It is the drop that must refuse such an index,
    // which foreignDropsIgnored checks.
    QTest::newRow("negative index") << "7:-1:a" << true << quint64(7) << -1 << "a";
    QTest::newRow("words") << "abc:def:ghi" << false << quint64(0) << 0 << "";
    QTest::newRow("only two fields") << "7:1" << false << quint64(0) << 0 << "";
    QTest::newRow("no colon") << "hello" << false << quint64(0) << 0 << "";
    QTest::newRow("empty pane field") << ":1:a" << false << quint64(0) << 0 << "";
    // Qt's own number conversion skips space around a number, so the parser has to be stricter
    // than a bare conversion to refuse this one.
    QTest::newRow("spaces around a number") << " 7:1:a" << false << quint64(0) << 0 << "";
    QTest::newRow("hex pane") << "0x7:1:a" << false << quint64(0) << 0 << "";
    // 99999999999 does not fit an int, whose largest value is 2147483647, and must make the text
    // invalid, not wrap to some other index.
    QTest::newRow("index too large") << "7:99999999999:a" << false << quint64(0) << 0 << "";
}

void TestTabMoves::dragTextParsing()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<TabDragText> parsed = DraggableTabBar::parse_drag_text(text);
    QCOMPARE(parsed.has_value(), valid);
    // An invalid text leaves the optional empty, and reading through it below would be undefined.
    if (!valid)
        return;
    QFETCH(quint64, pane);
    QFETCH(int, index);
    QFETCH(QString, title);
    QCOMPARE(parsed->pane, pane);
    QCOMPARE(parsed->index, index);
    QCOMPARE(parsed->title, title);
}

void TestTabMoves::moveTabLeftAndRight_data()
{
    QTest::addColumn<bool>("targetOnLeft");
    QTest::addColumn<int>("targetIndex");
    QTest::addColumn<bool>("toTheRight");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("right");
    // Left pane a b c, right pane x y z, before each move.
    QTest::newRow("left on the first left tab") << true << 0 << false << QStringList{"a", "b", "c"}
                                                << QStringList{"x", "y", "z"};
    QTest::newRow("left on a middle left tab") << true << 1 << false << QStringList{"b", "a", "c"}
                                               << QStringList{"x", "y", "z"};
    // Moving left from the right pane changes panes at once, whatever the tab's place there, and
    // puts the tab at the end: x comes after c.
    QTest::newRow("left on a right tab") << false << 0 << false << QStringList{"a", "b", "c", "x"}
                                         << QStringList{"y", "z"};
    QTest::newRow("right on the last right tab") << false << 2 << true << QStringList{"a", "b", "c"}
                                                 << QStringList{"x", "y", "z"};
    QTest::newRow("right on a middle right tab") << false << 1 << true << QStringList{"a", "b", "c"}
                                                 << QStringList{"x", "z", "y"};
    // The same rule the other way: a leaves the first place on the left and lands after z, not
    // before x.
    QTest::newRow("right on a left tab") << true << 0 << true << QStringList{"b", "c"}
                                         << QStringList{"x", "y", "z", "a"};
}

void TestTabMoves::moveTabLeftAndRight()
{
    QFETCH(bool, targetOnLeft);
    QFETCH(int, targetIndex);
    QFETCH(bool, toTheRight);
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);
    for (const char *name : {"a", "b", "c"})
        tab((*w)->left_tabs, QString::fromLatin1(name));
    // Filling the right pane switches to Compare, so all the moves of this test start in that
    // mode.
    for (const char *name : {"x", "y", "z"})
        tab((*w)->right_tabs, QString::fromLatin1(name));
    QTabWidget *pane = targetOnLeft ? (*w)->left_tabs : (*w)->right_tabs;
    auto *target = qobject_cast<CodeEditor *>(pane->widget(targetIndex));
    (*w)->_set_target_editor(target);

    (toTheRight ? (*w)->move_tab_right_act : (*w)->move_tab_left_act)->trigger();
    QCOMPARE(titles((*w)->left_tabs), left);
    QCOMPARE(titles((*w)->right_tabs), right);
    // Moved or not, the tab is the target; a moved one is its pane's current tab.
    QCOMPARE((*w)->_current(), target);
    // Looks up the pane that holds the target after the move, which may not be the one it started
    // in.
    QTabWidget *now = (*w)->left_tabs->indexOf(target) >= 0 ? (*w)->left_tabs : (*w)->right_tabs;
    // Unchanged titles mean that the tab was already at the edge and nothing moved. Its pane may
    // then show another tab: with a as the target on the left, c was added last. After a change of
    // panes the list always differs from the starting one, so the check runs.
    if (titles(now) != (targetOnLeft ? QStringList{"a", "b", "c"} : QStringList{"x", "y", "z"}))
        QCOMPARE(now->currentWidget(), target);
    QCOMPARE((*w)->mode, QStringLiteral("Compare"));
}

void TestTabMoves::moveKeepsTheSameEditor()
{
    // Gives one editor everything a move could lose: typed text with its undo step, an encoding, a
    // path and two sets of highlights. A move that built a new editor from the text would fail on
    // the pointer and on most of the rest.
    CodeEditor *a = tab((*w)->left_tabs, QStringLiteral("a.txt"), QStringLiteral("first\nsecond"));
    tab((*w)->left_tabs, QStringLiteral("b.txt"));
    a->moveCursor(QTextCursor::End);
    a->insertPlainText(QStringLiteral(" typed"));
    a->encoding = QStringLiteral("cp1252");
    a->_search_highlights.set({{0, 5}}, QTextCharFormat());
    // Two ranges here against one in the search set, so a mix-up of the two sets would show in the
    // counts.
    a->_diff_highlights.set({{0, 5}, {5, 7}}, QTextCharFormat());
    const QString text = a->toPlainText();
    QCOMPARE((*w)->left_tabs->tabText(0), QStringLiteral("*a.txt"));

    // Looks for the editor by its pointer, not by title or text, and is run after each of the
    // three moves.
    auto same = [&](QTabWidget *pane) {
        const int index = pane->indexOf(a);
        QVERIFY(index >= 0);
        QCOMPARE(pane->tabText(index), QStringLiteral("*a.txt"));
        QCOMPARE(a->toPlainText(), text);
        QVERIFY(a->document()->isModified());
        QVERIFY(a->document()->isUndoAvailable());
        QCOMPARE(a->encoding, QStringLiteral("cp1252"));
        QCOMPARE(a->path, QStringLiteral("/nowhere/a.txt"));
        QCOMPARE(a->_search_highlights.size(), 1);
        QCOMPARE(a->_diff_highlights.size(), 2);
        QCOMPARE((*w)->_current(), a);
    };
    (*w)->_set_target_editor(a);
    (*w)->_move_tab_between((*w)->left_tabs, (*w)->right_tabs, 0, false);
    same((*w)->right_tabs);
    (*w)->move_tab_left();
    same((*w)->left_tabs);
    // Only b was left on the left, so coming back from the right pane puts a behind it, at 1. The
    // next move left goes within the pane, to 0.
    QCOMPARE((*w)->left_tabs->indexOf(a), 1);
    (*w)->move_tab_left();
    same((*w)->left_tabs);
    QCOMPARE((*w)->left_tabs->indexOf(a), 0);
    // One step back removes the typed word, which shows that the undo history itself came along,
    // not just the flag that it is available.
    a->undo();
    QCOMPARE(a->toPlainText(), QStringLiteral("first\nsecond"));
}

void TestTabMoves::moveOnlyLeftTabRight()
{
    // No target is set: the only tab is the one the command acts on. Moving it out of Mono has to
    // open the right pane and check the Compare action.
    CodeEditor *only = tab((*w)->left_tabs, QStringLiteral("only.txt"));
    QCOMPARE((*w)->mode, QStringLiteral("Mono"));
    (*w)->move_tab_right();
    QCOMPARE((*w)->left_tabs->count(), 0);
    QCOMPARE((*w)->right_tabs->widget(0), only);
    QCOMPARE((*w)->mode, QStringLiteral("Compare"));
    QVERIFY((*w)->compare_toggle_act->isChecked());
    QVERIFY(!(*w)->right_tabs->isHidden());
    // The move to the right asks for a comparison, but the left pane is empty by then, so exactly
    // one warning comes up in its place.
    QCOMPARE(w->prompter->kinds(), QStringList{"warning"});
    QCOMPARE(w->prompter->requests.first().text, QStringLiteral("Open a document in each side."));
}

void TestTabMoves::moveRightTabLeftStaysInCompare()
{
    tab((*w)->left_tabs, QStringLiteral("a"), QStringLiteral("one"));
    CodeEditor *x = tab((*w)->right_tabs, QStringLiteral("x"), QStringLiteral("two"));
    (*w)->_set_target_editor(x);
    (*w)->move_tab_left();
    QCOMPARE(titles((*w)->left_tabs), (QStringList{"a", "x"}));
    QCOMPARE((*w)->mode, QStringLiteral("Compare"));
    // Both panes had differing texts, so a comparison would have left a status message. Moving to
    // the left runs none.
    QVERIFY(w->prompter->requests.isEmpty());
    QVERIFY(w->status().isEmpty());
}

void TestTabMoves::moveToRightPaneCompares()
{
    tab((*w)->left_tabs, QStringLiteral("a"), QStringLiteral("same\nleft"));
    // Added last, b is the target without being set. After the move it is compared with a: the
    // first lines agree, the second differ, hence one highlight.
    CodeEditor *b = tab((*w)->left_tabs, QStringLiteral("b"), QStringLiteral("same\nright"));
    (*w)->move_tab_right();
    QCOMPARE((*w)->right_tabs->currentWidget(), b);
    QCOMPARE(w->status(), QStringLiteral("Different lines highlighted in yellow"));
    QCOMPARE(b->_diff_highlights.size(), 1);
}

void TestTabMoves::tabBarMenuLeft()
{
    // a has the same text as b, and c another. The message about different lines at the end
    // therefore proves that b was compared with c, the left pane's current tab, and not with a.
    tab((*w)->left_tabs, QStringLiteral("a"), QStringLiteral("x"));
    CodeEditor *b = tab((*w)->left_tabs, QStringLiteral("b"), QStringLiteral("x"));
    CodeEditor *c = tab((*w)->left_tabs, QStringLiteral("c"), QStringLiteral("y"));
    QVERIFY(w->shown());
    QTabBar *bar = (*w)->left_tabs->tabBar();
    // Queued before the event, because sendEvent returns only after the bar has handled it, menu
    // and move included.
    w->prompter->menuAnswers.enqueue(QStringLiteral("Move tab → Right Pane"));
    // The click is on b while c is current, so the menu has to act on the tab under the mouse.
    const QPoint at = bar->tabRect(1).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &event);
    QCOMPARE(w->prompter->requests.first().kind, QStringLiteral("menu"));
    // The recorded text joins the entries with "|"; the empty one parts the move from the two
    // entries about the file.
    QCOMPARE(w->prompter->requests.first().text, QStringLiteral("Move tab → Right Pane||Copy Path|Show in Folder"));
    QCOMPARE((*w)->right_tabs->currentWidget(), b);
    QCOMPARE((*w)->left_tabs->currentWidget(), c);
    QCOMPARE((*w)->_current(), b);
    QCOMPARE(w->status(), QStringLiteral("Different lines highlighted in yellow"));
}

void TestTabMoves::tabBarMenuClosedKeepsTarget()
{
    // No answer is queued, which stands for a menu closed without a choice. Opening it still makes
    // a the target, though b stays the current tab and nothing moves.
    CodeEditor *a = tab((*w)->left_tabs, QStringLiteral("a"));
    CodeEditor *b = tab((*w)->left_tabs, QStringLiteral("b"));
    QCOMPARE((*w)->left_tabs->currentWidget(), b);
    (*w)->_tabbar_menu((*w)->left_tabs, QStringLiteral("left"), (*w)->left_tabs->tabBar()->tabRect(0).center());
    QCOMPARE(w->prompter->kinds(), QStringList{"menu"});
    QCOMPARE((*w)->_current(), a);
    QCOMPARE((*w)->left_tabs->currentWidget(), b);
    QCOMPARE((*w)->left_tabs->count(), 2);
    // Away from every tab there is no menu.
    (*w)->_tabbar_menu((*w)->left_tabs, QStringLiteral("left"), QPoint(5000, 5));
    QCOMPARE(w->prompter->kinds(), QStringList{"menu"});
}

void TestTabMoves::tabBarMenuRightPane()
{
    tab((*w)->left_tabs, QStringLiteral("a"));
    CodeEditor *x = tab((*w)->right_tabs, QStringLiteral("x"));
    const QPoint at = (*w)->right_tabs->tabBar()->tabRect(0).center();
    w->prompter->menuAnswers.enqueue(QStringLiteral("Move tab → Left Pane"));
    (*w)->_tabbar_menu((*w)->right_tabs, QStringLiteral("right"), at);
    QCOMPARE(w->prompter->requests.last().text, QStringLiteral("Move tab → Left Pane||Copy Path|Show in Folder"));
    // The moved tab goes to the end of the left pane, behind a.
    QCOMPARE((*w)->left_tabs->widget(1), x);
    QVERIFY(w->status().isEmpty());   // no comparison

    // In Mono the right pane's menu has no move, only the file's place.
    (*w)->_move_tab_between((*w)->left_tabs, (*w)->right_tabs, 1);
    (*w)->compare_toggle_act->trigger();
    QCOMPARE((*w)->mode, QStringLiteral("Mono"));
    (*w)->_tabbar_menu((*w)->right_tabs, QStringLiteral("right"), at);
    // x is back as the only tab on the right, so the point taken earlier still lies on it.
    QCOMPARE(w->prompter->requests.last().text, QStringLiteral("Copy Path|Show in Folder"));
    QCOMPARE((*w)->_current(), x);   // still made the target
}

namespace {

// Presses on a tab of one bar and drags with the left button held to a point of the
// other bar, where it releases. The drag runs its own loop from the first move on; the
// rest of the gesture is played from inside that loop.
void drag_tab(QTabBar *from, int index, QTabBar *to, const QPoint &drop)
{
    const QPoint start = from->tabRect(index).center();
    QTest::mousePress(from, Qt::LeftButton, {}, start);
    // Set up before the move that starts the drag: that call does not return until the drag is
    // over, so nothing after it could play the rest. The lambda keeps copies of its values and
    // does not depend on this function's frame.
    QTimer::singleShot(50, to, [to, drop] {
        // Between the steps the target's answers to the drag get their turn.
        QTest::mouseMove(to, drop - QPoint(3, 0));
        QTest::qWait(30);
        QTest::mouseMove(to, drop);
        QTest::qWait(30);
        QTest::mouseRelease(to, Qt::LeftButton, {}, drop);
    });
    // The platform's start distance plus two pixels, enough for the press to count as a drag and
    // not as a click.
    QTest::mouseMove(from, start + QPoint(QApplication::startDragDistance() + 2, 0));
}

} // namespace

namespace {
bool platform_can_drag()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}
} // namespace

void TestTabMoves::realDragOntoATab()
{
    if (!platform_can_drag())
        QSKIP("the headless platform runs no drag; the X11 run (tst_tabmoves_drag) does");
    tab((*w)->left_tabs, QStringLiteral("a"));
    // The name carries colons and the typed text adds the "*" mark, so both have to come through
    // the drag text unharmed.
    CodeEditor *colons = tab((*w)->left_tabs, QStringLiteral("we:ird:name.txt"));
    colons->insertPlainText(QStringLiteral("typed"));
    tab((*w)->left_tabs, QStringLiteral("c"));
    tab((*w)->right_tabs, QStringLiteral("x"));
    tab((*w)->right_tabs, QStringLiteral("y"));
    (*w)->compare_toggle_act->trigger();   // back to Mono: the drop must bring Compare back
    (*w)->right_tabs->show();              // a hidden bar cannot be dropped on
    QCOMPARE((*w)->mode, QStringLiteral("Mono"));
    QVERIFY(w->shown());

    QTabBar *right = (*w)->right_tabs->tabBar();
    // Tab 1 on the right is y. The dropped tab takes that place and y moves up to 2, giving x, the
    // dropped tab, y.
    drag_tab((*w)->left_tabs->tabBar(), 1, right, right->tabRect(1).center());
    QCOMPARE(titles((*w)->right_tabs), (QStringList{"x", "*we:ird:name.txt", "y"}));
    QCOMPARE(titles((*w)->left_tabs), (QStringList{"a", "c"}));
    QCOMPARE((*w)->right_tabs->currentWidget(), colons);
    QCOMPARE((*w)->_current(), colons);
    QVERIFY(colons->document()->isModified());
    QCOMPARE((*w)->mode, QStringLiteral("Compare"));
    QVERIFY((*w)->compare_toggle_act->isChecked());
    QVERIFY(w->prompter->requests.isEmpty());   // a drop runs no comparison
    auto *bar = qobject_cast<DraggableTabBar *>((*w)->left_tabs->tabBar());
    // The source bar still holds the index at which the drag began, 1, although another tab has
    // that place now.
    QCOMPARE(bar->drag_tab_index, 1);
}

void TestTabMoves::realDragOntoEmptyPane()
{
    if (!platform_can_drag())
        QSKIP("the headless platform runs no drag; the X11 run (tst_tabmoves_drag) does");
    tab((*w)->left_tabs, QStringLiteral("a"));
    CodeEditor *b = tab((*w)->left_tabs, QStringLiteral("b"));
    (*w)->compare_toggle_act->trigger();   // shown, empty, in Compare mode
    QCOMPARE((*w)->right_tabs->count(), 0);
    QVERIFY(w->shown());
    // An empty pane's bar has no size: the page area takes the tab, at the end.
    QTabWidget *right = (*w)->right_tabs;
    // drag_tab wants the point in the bar's coordinates, so the middle of the whole pane is mapped
    // to the screen and back into the bar, where it lies outside the bar's own area.
    drag_tab((*w)->left_tabs->tabBar(), 1, right->tabBar(), right->tabBar()->mapFromGlobal(right->mapToGlobal(right->rect().center())));
    QCOMPARE(titles(right), QStringList{"b"});
    QCOMPARE(right->currentWidget(), b);
    QCOMPARE((*w)->_current(), b);

    QCOMPARE((*w)->mode, QStringLiteral("Compare"));
    // One tab is left on each side, yet the drop neither compares nor warns, unlike the command
    // for moving right.
    QVERIFY(w->prompter->requests.isEmpty());
}

void TestTabMoves::foreignDropsIgnored_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty text") << "empty";
    QTest::newRow("words in three fields") << "words";
    QTest::newRow("no pane of this window") << "unknown pane";
    QTest::newRow("the bar's own pane") << "own pane";
    QTest::newRow("a stale index") << "stale index";
    QTest::newRow("a negative index") << "negative index";
}

void TestTabMoves::foreignDropsIgnored()
{
    // "empty" has no branch below, so its text stays empty. The others go wrong in one point each:
    // the left pane has the tabs 0 and 1, so index 2 is stale, and "own pane" carries a good text
    // but is dropped on the bar it came from.
    QFETCH(QString, kind);
    tab((*w)->left_tabs, QStringLiteral("a"));
    tab((*w)->left_tabs, QStringLiteral("b"));
    (*w)->compare_toggle_act->trigger();
    (*w)->compare_toggle_act->trigger();
    QCOMPARE((*w)->mode, QStringLiteral("Mono"));
    QTabWidget *left = (*w)->left_tabs;
    QTabWidget *right = (*w)->right_tabs;
    QString text;
    QTabBar *onto = right->tabBar();
    if (kind == "words")
        text = QStringLiteral("abc:def:ghi");
    else if (kind == "unknown pane")
        text = QStringLiteral("%1:0:a").arg(DraggableTabBar::pane_id(left) + 8);
    else if (kind == "own pane") {
        text = DraggableTabBar::drag_text(left, 0);
        onto = left->tabBar();
    } else if (kind == "stale index")
        text = QStringLiteral("%1:2:a").arg(DraggableTabBar::pane_id(left));
    else if (kind == "negative index")
        text = QStringLiteral("%1:-1:a").arg(DraggableTabBar::pane_id(left));

    QMimeData mime;
    mime.setText(text);
    // Sent straight to the bar, the drop needs no drag loop, so these rows run on the offscreen
    // platform as well.
    QDropEvent drop(QPointF(2, 2), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto, &drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(titles(left), (QStringList{"a", "b"}));
    QCOMPARE(right->count(), 0);
    // A drop that was taken would bring Compare back, as realDragOntoATab shows, so staying in
    // Mono is part of ignoring it.
    QCOMPARE((*w)->mode, QStringLiteral("Mono"));
    QVERIFY(w->prompter->requests.isEmpty());
}

// Creates a full QApplication, which the widgets of the window need.
QTEST_MAIN(TestTabMoves)
#include "tst_tabmoves.moc"
