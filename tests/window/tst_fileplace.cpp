/*
 * Checks what a tab tells about the place of its file, by driving a shown window and reading back
 * the tooltip, the clipboard, the status text and the folders asked for. init() gives a test empty
 * settings, a new directory and a new window, and puts a recording lambda in the window's
 * folder_opener, so no file manager starts. Answers to the file dialogs and the menu go into the
 * prompter's queues before the action that asks for them. The prompter also records what was
 * asked, which is how choose() learns the menu's entries.
 */
#include "editor/codeeditor.h"
#include "support/files.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Where a tab's file lies: the tab's tooltip, and Copy Path and Show in Folder in the
// tab bar's menu, opened by a real context-menu event on a shown window.
class TestFilePlace : public QObject {
    Q_OBJECT
private slots:
    void init();

    void tooltipIsTheWholePath();
    void copyPath();
    void showInFolder();
    void showInFolderOfAGoneFolder();
    void untitledTabHasNoPlace();

private:
    // Opens the tab bar's menu on the tab and chooses the entry; returns the entries.
    QString choose(QTabWidget *pane, int index, const QString &entry);
    CodeEditor *open_file(const QString &path);
    std::unique_ptr<ScriptedWindow> w;
    std::unique_ptr<QTemporaryDir> dir;
    // Folders handed to the recording opener, in order. One test object serves all the test
    // functions, so init() has to empty it.
    QList<QUrl> shown;
};

void TestFilePlace::init()
{
    use_empty_test_settings();
    dir = std::make_unique<QTemporaryDir>();
    w = std::make_unique<ScriptedWindow>();
    shown.clear();
    (*w)->folder_opener = [this](const QUrl &url) {
        shown << url;
        return true;
    };
    (*w)->show();
    // A failure in init() makes Qt Test skip the test function that follows.
    QVERIFY(QTest::qWaitForWindowExposed(w->window.get()));
}

CodeEditor *TestFilePlace::open_file(const QString &path)
{
    // The answer must be waiting before the trigger below, which asks for it.
    w->prompter->openAnswers.enqueue({path});
    (*w)->open_act->trigger();
    return (*w)->_current();
}

QString TestFilePlace::choose(QTabWidget *pane, int index, const QString &entry)
{
    QTabBar *bar = pane->tabBar();
    w->prompter->menuAnswers.enqueue(entry);
    // tabRect() is in the tab bar's own coordinates; the event needs the same point in global ones
    // too.
    const QPoint at = bar->tabRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    // sendEvent() delivers before it returns and takes no ownership, so the event can live on the
    // stack and the menu has been answered by the next line.
    QApplication::sendEvent(bar, &event);
    return w->prompter->requests.isEmpty() ? QString() : w->prompter->requests.last().text;
}

void TestFilePlace::tooltipIsTheWholePath()
{
    const QString path = writeFile(*dir, QStringLiteral("notes.txt"), "x\n");
    open_file(path);
    QTabWidget *left = (*w)->left_tabs;
    QCOMPARE(left->tabText(0), QStringLiteral("notes.txt"));
    QCOMPARE(left->tabToolTip(0), path);
    // Save As changes it; the tooltip travels with a tab to the other pane.
    const QString other = dir->filePath(QStringLiteral("renamed.txt"));
    w->prompter->saveAnswers.enqueue(other);
    (*w)->save_as_act->trigger();
    QCOMPARE(left->tabToolTip(0), other);
    (*w)->_move_tab_between(left, (*w)->right_tabs, 0);
    QCOMPARE((*w)->right_tabs->tabToolTip(0), other);
}

void TestFilePlace::copyPath()
{
    // The name holds a space and an ampersand, which Qt reads as a mnemonic mark in menu and tab
    // texts; the copied path must keep both.
    const QString path = writeFile(*dir, QStringLiteral("a b&c.txt"), "x\n");
    open_file(path);
    // A known text beforehand, so that a path left from elsewhere cannot pass the check.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    const QString entries = choose((*w)->left_tabs, 0, QStringLiteral("Copy Path"));
    QCOMPARE(entries, QStringLiteral("Move tab → Right Pane||Copy Path|Show in Folder"));
    QCOMPARE(QApplication::clipboard()->text(), path);
    QCOMPARE(w->status(), QStringLiteral("Copied: ") + path);
}

void TestFilePlace::showInFolder()
{
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("sub")));
    const QString path = writeFile(*dir, QStringLiteral("sub/b.txt"), "x\n");
    // A file in another folder takes tab 0, so the URL below must come from the file in tab 1.
    open_file(writeFile(*dir, QStringLiteral("first.txt"), "x\n"));
    open_file(path);
    choose((*w)->left_tabs, 1, QStringLiteral("Show in Folder"));
    QCOMPARE(shown, QList<QUrl>{QUrl::fromLocalFile(dir->filePath(QStringLiteral("sub")))});
    // A desktop with no file manager to ask: the status bar says so.
    (*w)->folder_opener = [](const QUrl &) { return false; };
    choose((*w)->left_tabs, 1, QStringLiteral("Show in Folder"));
    QVERIFY2(w->status().startsWith(QStringLiteral("No file manager could show")), qPrintable(w->status()));
}

void TestFilePlace::showInFolderOfAGoneFolder()
{
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("gone")));
    const QString path = writeFile(*dir, QStringLiteral("gone/c.txt"), "x\n");
    open_file(path);
    QVERIFY(QDir(dir->filePath(QStringLiteral("gone"))).removeRecursively());
    choose((*w)->left_tabs, 0, QStringLiteral("Show in Folder"));
    // The opener must not even be called for a folder that no longer exists.
    QVERIFY(shown.isEmpty());
    QCOMPARE(w->status(), QStringLiteral("The folder %1 is not there").arg(dir->filePath(QStringLiteral("gone"))));
}

void TestFilePlace::untitledTabHasNoPlace()
{
    (*w)->_new_tab((*w)->left_tabs);
    QCOMPARE((*w)->left_tabs->tabToolTip(0), QString());
    // Neither path entry is offered without a file, nor the empty entry that stands before them in
    // copyPath().
    QCOMPARE(choose((*w)->left_tabs, 0, QString()), QStringLiteral("Move tab → Right Pane"));
}

QTEST_MAIN(TestFilePlace)
#include "tst_fileplace.moc"
