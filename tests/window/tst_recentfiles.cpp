/*
 * Follows the list of recent files from the opens and saves that fill it, through the settings
 * store, to the menu entries that open the files again. Each window comes from a ScriptedWindow,
 * whose prompter takes its answers from queues the test fills beforehand. Most checks read the
 * menu's actions through entries_of() without showing it, while two tests put the window and menu
 * on screen. A restart is imitated by ending one ScriptedWindow and building another over the same
 * store.
 */
#include "editor/codeeditor.h"
#include "support/files.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Open Recent: what opening and saving record, the menu built from it, and its entries
// used from a shown window.
class TestRecentFiles : public QObject {
    Q_OBJECT
private slots:
    void init();

    void openAndSaveRecordNewestFirst();
    void keepsTenWithoutRepeats();
    void entriesOpenTheirFiles();
    void missingFilesAreGreyed();
    void clearEmptiesTheList();
    void survivesARestart();
    void damagedStoreValue_data();
    void damagedStoreValue();

private:
    static QStringList entries_of(QMenu *menu);
    QString file(const QString &name, const QByteArray &bytes = "text\n");
    void open(ScriptedWindow &w, const QStringList &paths);
    // Replaced before each test. The former object is destroyed then, and its folder and files go
    // with it.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestRecentFiles::init()
{
    use_empty_test_settings();
    dir = std::make_unique<QTemporaryDir>();
}

QString TestRecentFiles::file(const QString &name, const QByteArray &bytes)
{
    return writeFile(*dir, name, bytes);
}

void TestRecentFiles::open(ScriptedWindow &w, const QStringList &paths)
{
    // The answer must be queued before the trigger, which runs the open command at once. The whole
    // list is one answer, like several files chosen together in one dialog.
    w.prompter->openAnswers.enqueue(paths);
    w->open_act->trigger();
}

// The entries' texts in order, separators as "—", greyed entries in brackets.
QStringList TestRecentFiles::entries_of(QMenu *menu)
{
    // Sends the signal a real popup would send, so that the entries are brought up to date without
    // the menu being shown.
    emit menu->aboutToShow();
    QStringList out;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            out << QStringLiteral("—");
        else
            out << (action->isEnabled() ? action->text() : QLatin1Char('[') + action->text() + QLatin1Char(']'));
    }
    return out;
}

void TestRecentFiles::openAndSaveRecordNewestFirst()
{
    ScriptedWindow w;
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b&c.py"));
    // The files are recorded in the order given, a and then b, so b stands first.
    open(w, {a, b});
    QCOMPARE(w->recent_files(), (QStringList{b, a}));
    // Save As records the new name; the store has it at once.
    CodeEditor *untitled = w->_new_tab(w->left_tabs, QStringLiteral("new"));
    const QString saved = dir->filePath(QStringLiteral("saved.txt"));
    w.prompter->saveAnswers.enqueue(saved);
    QVERIFY(w->_save_as_widget(untitled));
    // A second QSettings object reads the value while the window still lives, so the list cannot
    // be waiting for the window to close.
    QCOMPARE(QSettings().value(QStringLiteral("recent_files")).toStringList(), (QStringList{saved, b, a}));
    const QString folder = QDir(dir->path()).absolutePath();
    // A single & in a menu text marks the key for the entry. The one in the name b&c.py is
    // therefore doubled, while the tool tip checked below holds the path as it is.
    QCOMPARE(entries_of(w->recent_menu),
             (QStringList{"&1 saved.txt  —  " + folder, "&2 b&&c.py  —  " + folder, "&3 a.txt  —  " + folder,
                          "—", "Clear Recent Files"}));
    QCOMPARE(w->recent_menu->actions().at(1)->toolTip(), b);
}

void TestRecentFiles::keepsTenWithoutRepeats()
{
    ScriptedWindow w;
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << file(QStringLiteral("f%1.txt").arg(i));
    for (const QString &path : paths)
        open(w, {path});
    // Opened again, a file moves to the top rather than standing twice.
    open(w, {paths[5]});
    // Opening f0 to f11 leaves f11 down to f2, as f0 and f1 fall off the end. Opening f5 again
    // moves it to the front and drops no other file.
    QStringList expected{paths[5], paths[11], paths[10], paths[9], paths[8], paths[7], paths[6], paths[4],
                         paths[3], paths[2]};
    QCOMPARE(w->recent_files(), expected);
    QCOMPARE(entries_of(w->recent_menu).size(), 12);   // ten, a separator, Clear
    // The tenth entry takes 0 as its key, since 1 to 9 belong to the entries above it.
    QVERIFY(entries_of(w->recent_menu).at(9).startsWith(QStringLiteral("1&0 ")));
}

void TestRecentFiles::entriesOpenTheirFiles()
{
    const QString a = file(QStringLiteral("a.txt"), "alpha\n");
    const QString b = file(QStringLiteral("b.txt"), "beta\n");
    {
        // Leaves the list as b, a for the next window, which starts with no tabs. Choosing the
        // second entry each time then gives a, b, then b, a, and finally a, b again.
        ScriptedWindow first;
        open(first, {a, b});
    }
    ScriptedWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    // By the keyboard: Alt+F, then R for Open Recent, then 2 for the second entry.
    QTest::keyClick(w.window.get(), Qt::Key_F, Qt::AltModifier);
    // Each key goes to a menu that must already be open, so every step waits for the one before.
    QTRY_VERIFY(w->file_menu->isVisible());
    QTest::keyClick(w->file_menu, Qt::Key_R);
    QTRY_VERIFY(w->recent_menu->isVisible());
    QTest::keyClick(w->recent_menu, Qt::Key_2);
    QTRY_COMPARE(w->left_tabs->count(), 1);
    auto *opened = qobject_cast<CodeEditor *>(w->left_tabs->widget(0));
    QCOMPARE(opened->path, a);
    QCOMPARE(opened->document_text(), QStringLiteral("alpha\n"));
    // By the mouse on the second entry, now b: a was opened last.
    QTest::keyClick(w.window.get(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(w->file_menu->isVisible());
    QTest::keyClick(w->file_menu, Qt::Key_R);
    QTRY_VERIFY(w->recent_menu->isVisible());
    QCOMPARE(w->recent_menu->actions().at(0)->data().toString(), a);
    QAction *entry = w->recent_menu->actions().at(1);
    QCOMPARE(entry->data().toString(), b);
    w->recent_menu->activateWindow();
    QTest::mouseClick(w->recent_menu, Qt::LeftButton, Qt::NoModifier,
                      w->recent_menu->actionGeometry(entry).center());
    QTRY_COMPARE(w->left_tabs->count(), 2);
    QCOMPARE(qobject_cast<CodeEditor *>(w->left_tabs->widget(1))->path, b);
    // An entry for a file already open switches to its tab and moves it to the top.
    QCOMPARE(w->recent_files().first(), b);
    QTest::keyClick(w.window.get(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(w->file_menu->isVisible());
    QTest::keyClick(w->file_menu, Qt::Key_R);
    QTRY_VERIFY(w->recent_menu->isVisible());
    QTest::keyClick(w->recent_menu, Qt::Key_2);
    // The tab of a is at index 0, and the count of 2 shows that no second tab was made for it.
    QTRY_COMPARE(w->left_tabs->currentIndex(), 0);
    QCOMPARE(w->left_tabs->count(), 2);
    QCOMPARE(w->recent_files().first(), a);
}

void TestRecentFiles::missingFilesAreGreyed()
{
    ScriptedWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    const QString gone = file(QStringLiteral("gone.txt"));
    const QString kept = file(QStringLiteral("kept.txt"));
    open(w, {gone, kept});
    // Removed only after it was recorded, so the menu has to look at the disk again to grey the
    // entry.
    QVERIFY(QFile::remove(gone));
    const QStringList entries = entries_of(w->recent_menu);
    QVERIFY2(entries.at(1).startsWith(QStringLiteral("[&2 gone.txt")), qPrintable(entries.join(" | ")));
    QVERIFY(entries.at(0).startsWith(QStringLiteral("&1 kept.txt")));
    QCOMPARE(w->recent_menu->actions().at(1)->toolTip(), gone + QStringLiteral(" is no longer there"));
    QVERIFY(w->recent_menu->toolTipsVisible());
    // It stays in the list: the file may come back.
    QCOMPARE(w->recent_files(), (QStringList{kept, gone}));

    // On screen, in either theme, its text is lighter than an entry's that can be chosen
    // (the themes' menu colour would otherwise hold for it too).
    for (bool dark : {false, true}) {
        // Setting the check mark does not emit triggered(), so the theme switch is called directly
        // afterwards.
        w->dark_mode_act->setChecked(dark);
        w->toggle_dark_mode();
        w->recent_menu->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(w->recent_menu));
        const QImage shot = w->recent_menu->grab().toImage();
        // Gives the largest difference in lightness between the entry's pixels and its background.
        // It is taken as an absolute value, so light text on dark counts like dark on light.
        auto text_contrast = [&](int entry) {
            // The strongest difference from the entry's background, at its left edge.
            const QRect box = w->recent_menu->actionGeometry(w->recent_menu->actions().at(entry));
            // Geometry is in logical pixels and the image in device pixels, so at a ratio of 2 the
            // point (10, 20) is read at (20, 40).
            const QColor background = shot.pixelColor(box.topLeft() * shot.devicePixelRatio() + QPoint(1, 1));
            int most = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    most = qMax(most, qAbs(shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio()).lightness()
                                           - background.lightness()));
            return most;
        };
        const int chosen = text_contrast(0);
        const int greyed = text_contrast(1);
        // Greyed text must stay below three quarters of the normal contrast: against 200, 149
        // passes and 150 fails.
        QVERIFY2(greyed < chosen * 3 / 4, qPrintable(QStringLiteral("dark %1: %2 against %3").arg(dark).arg(greyed).arg(chosen)));
        w->recent_menu->close();
    }
}

void TestRecentFiles::clearEmptiesTheList()
{
    ScriptedWindow w;
    open(w, {file(QStringLiteral("a.txt"))});
    // Clear is taken as the last action, after the entries and the separator.
    QAction *clear = w->recent_menu->actions().last();
    QCOMPARE(clear->text(), QStringLiteral("Clear Recent Files"));
    clear->trigger();
    QVERIFY(w->recent_files().isEmpty());
    QCOMPARE(QSettings().value(QStringLiteral("recent_files")).toStringList(), QStringList());
    // With nothing to list, a greyed placeholder stands in for the entries, and Clear is greyed
    // too.
    QCOMPARE(entries_of(w->recent_menu), (QStringList{"[No Recent Files]", "—", "[Clear Recent Files]"}));
}

void TestRecentFiles::survivesARestart()
{
    const QString a = file(QStringLiteral("a.txt"));
    {
        ScriptedWindow first;
        open(first, {a});
    }
    ScriptedWindow again;
    QCOMPARE(again->recent_files(), QStringList{a});
    QVERIFY(entries_of(again->recent_menu).first().startsWith(QStringLiteral("&1 a.txt")));
}

void TestRecentFiles::damagedStoreValue_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("read");
    QTest::newRow("a number") << QVariant(42) << QStringList();
    // Both empty strings and the second /x are dropped, and the rest keep their order. The paths
    // need not exist, as missing files stay listed.
    QTest::newRow("empty and repeated entries") << QVariant(QStringList{"", "/x", "/x", "", "/y"})
                                                << QStringList{"/x", "/y"};
    QTest::newRow("nothing") << QVariant() << QStringList();
}

void TestRecentFiles::damagedStoreValue()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, read);
    // Stored before the window is built, so that the window meets the damaged value when it first
    // reads the list.
    QSettings().setValue(QStringLiteral("recent_files"), stored);
    ScriptedWindow w;
    QCOMPARE(w->recent_files(), read);
}

QTEST_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
