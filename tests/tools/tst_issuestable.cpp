/*
 * Drives a shown issues dialog over a live window and compares what comes out of it: clipboard
 * text, status bar message, dialog result and the caret of the target editor. A test builds its
 * own Fixture, which puts an editor in the window, fills the table from a list of issues and ties
 * the dialog to the window before showing it. Rows then leave the table either as tab-separated
 * text or as a line and column for the caret. The clipboard belongs to the whole process, so it is
 * reset before each test. The last test takes the window's own modal path instead of the Fixture.
 */
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "tools/issuestabledialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

// The issues table driven the way a user drives it: clicks, Ctrl+clicks, the Copy key,
// a double click, on a shown dialog over a window with a target editor.

namespace {

IssueList six_issues()
{
    IssueList issues;
    for (int i = 1; i <= 6; ++i)
        issues.append({i * 2, i, QStringLiteral("[ruff:E%1] issue number %1").arg(i)});
    return issues;
}

QPoint cell_centre(QTableWidget *table, int row, int column = 0)
{
    // visualRect answers in viewport coordinates, so the point is good for events sent to
    // table->viewport(), not to the table itself.
    return table->visualRect(table->model()->index(row, column)).center();
}

void click_row(QTableWidget *table, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, cell_centre(table, row, 2));
}

// What a user's double click delivers to a widget: press, release, double-click, release.
// (QTest::mouseDClick on a widget sends the double-click event alone.)
void double_click_row(QTableWidget *table, int row, int column = 2)
{
    // The point is taken once, before the first event, so the four events land on the same spot
    // even if the table reacts in between.
    const QPoint at = cell_centre(table, row, column);
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

// QtTest runs each private slot as a test; a slot named like another plus _data fills the rows
// that the other one fetches.
class TstIssuesTable : public QObject {
    Q_OBJECT

    // A window with a 20-line target editor and the table of `issues` shown over it.
    struct Fixture {
        // Members are destroyed in reverse order, so the dialog goes before the window that is its
        // Qt parent. With the window gone first, Qt would already have deleted the dialog that the
        // unique_ptr still holds.
        ScriptedWindow w;
        // Not owned here: the editor is a tab of the window and dies with it.
        CodeEditor *editor = nullptr;
        std::unique_ptr<IssuesTableDialog> dialog;

        explicit Fixture(const IssueList &issues = six_issues())
        {
            w->show();
            editor = w->_new_tab(w->left_tabs, QStringLiteral("line of text number\n").repeated(20));
            dialog = std::make_unique<IssuesTableDialog>(issues, QStringLiteral("demo.py"), w.window.get());
            // The dialog is built by hand here, so it has to be tied to the window by hand too,
            // before a test copies or jumps.
            w->_connect_issues_table(*dialog);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        }
        QTableWidget *table() const { return dialog->table; }
        // Block and position count from 0, issues from 1, hence both additions: block 11, position
        // 5 reads "12:6", the place of row 5.
        QString caret() const
        {
            return QStringLiteral("%1:%2").arg(editor->textCursor().blockNumber() + 1)
                .arg(editor->textCursor().positionInBlock() + 1);
        }
    };

private slots:
    // QtTest calls this before each test and before each data row. The text "before" is a marker:
    // finding it afterwards proves that nothing was copied.
    void init()
    {
        use_empty_test_settings();
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }

    void layout_and_settings()
    {
        Fixture f;
        IssuesTableDialog *d = f.dialog.get();
        QCOMPARE(d->windowTitle(), QStringLiteral("Syntax Issues \u2014 demo.py"));
        QCOMPARE(d->parentWidget(), f.w.window.get());
        QCOMPARE(d->size(), QSize(780, 480));
        QTableWidget *table = f.table();
        QCOMPARE(table->columnCount(), 3);
        QCOMPARE(table->rowCount(), 6);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Line"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Column"));
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Message"));
        QCOMPARE(table->item(2, 0)->text(), QStringLiteral("6"));
        QCOMPARE(table->item(2, 1)->text(), QStringLiteral("3"));
        QCOMPARE(table->item(2, 2)->text(), QStringLiteral("[ruff:E3] issue number 3"));
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(table->alternatingRowColors());
        QVERIFY(table->horizontalHeader()->stretchLastSection());
        // Double-clicking a cell edits nothing (and goes to its issue).
        double_click_row(table, 0);
        // The default delegate edits a cell in a QLineEdit below the table, so no such child means
        // that no editor was opened.
        QVERIFY(!table->findChild<QLineEdit *>());
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("[ruff:E1] issue number 1"));

        // The button row: three buttons, a stretch, Close.
        auto *row = qobject_cast<QHBoxLayout *>(d->layout()->itemAt(1)->layout());
        QVERIFY(row);
        QCOMPARE(row->count(), 5);
        QCOMPARE(row->itemAt(0)->widget(), d->copy_selected_button);
        QCOMPARE(row->itemAt(1)->widget(), d->copy_all_button);
        QCOMPARE(row->itemAt(2)->widget(), d->goto_button);
        QVERIFY(row->itemAt(3)->spacerItem());
        // The stretch takes up the spare width and so keeps Close apart from the other buttons, at
        // the far end of the row.
        QCOMPARE(row->stretch(3), 1);
        QCOMPARE(row->itemAt(4)->widget(), d->close_button);
        QCOMPARE(d->copy_selected_button->text(), QStringLiteral("Copy Selected"));
        QCOMPARE(d->copy_all_button->text(), QStringLiteral("Copy All"));
        QCOMPARE(d->goto_button->text(), QStringLiteral("Go To"));
        QCOMPARE(d->close_button->text(), QStringLiteral("Close"));
        QCOMPARE(d->copy_action->text(), QStringLiteral("Copy"));
    }

    void selection_order_is_the_order_of_selecting()
    {
        Fixture f;
        // Row 5 is clicked before row 2, so the order of selecting, {5, 2}, differs from the order
        // in the table, {2, 5}.
        click_row(f.table(), 5);
        click_row(f.table(), 2, Qt::ControlModifier);
        QCOMPARE(f.dialog->_selected_rows(), (QList<int>{5, 2}));
        QTest::mouseClick(f.dialog->copy_selected_button, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("Line\tColumn\tMessage\n12\t6\t[ruff:E6] issue number 6\n6\t3\t[ruff:E3] issue number 3"));
        QCOMPARE(f.w.status(), QStringLiteral("Copied 2 row(s) to clipboard"));
        // Copying must leave the dialog open; the click on Go To below needs it as well.
        QVERIFY(f.dialog->isVisible());
        // Go To follows the first selected row, not the lowest.
        QTest::mouseClick(f.dialog->goto_button, Qt::LeftButton);
        QVERIFY(!f.dialog->isVisible());
        QCOMPARE(f.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(f.caret(), QStringLiteral("12:6"));
    }

    void the_status_message_lasts_two_and_a_half_seconds()
    {
        Fixture f;
        QElapsedTimer shown;
        // Started before the copy, so the measured time can't come out shorter than the time the
        // message was really shown.
        shown.start();
        f.dialog->_copy_all();
        QCOMPARE(f.w.status(), QStringLiteral("Copied 6 row(s) to clipboard"));
        // Polls until the bar is empty and gives up after 5 s. The lower bound below comes to 2500
        // * 95 / 100 - 10 = 2365 ms.
        QTRY_COMPARE_WITH_TIMEOUT(f.w.status(), QString(), 5000);
        // The status bar's timer is a coarse one, which may fire up to 5 % early; a load
        // on the machine only makes it later, so only the lower bound is checked.
        QVERIFY2(shown.elapsed() >= 2500 * 95 / 100 - 10, qPrintable(QString::number(shown.elapsed())));
    }

    void copy_selected_without_whole_rows_takes_the_rows_of_the_cells()
    {
        Fixture f;
        QItemSelectionModel *selection = f.table()->selectionModel();
        // Goes through the selection model because a click would select whole rows. The plain
        // Select flag adds one cell at a time, so no row becomes complete.
        selection->select(f.table()->model()->index(4, 1), QItemSelectionModel::Select);
        selection->select(f.table()->model()->index(0, 2), QItemSelectionModel::Select);
        selection->select(f.table()->model()->index(4, 2), QItemSelectionModel::Select);
        QVERIFY(f.dialog->_selected_rows().isEmpty());
        // With no whole row selected the copy falls back to the rows that the cells lie in. Row 4
        // appears once although two of its cells are selected, and after row 0 although it was
        // selected first.
        f.dialog->_copy_selected();
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("Line\tColumn\tMessage\n2\t1\t[ruff:E1] issue number 1\n10\t5\t[ruff:E5] issue number 5"));
        QCOMPARE(f.w.status(), QStringLiteral("Copied 2 row(s) to clipboard"));
    }

    void copy_selected_with_nothing_selected_does_nothing()
    {
        Fixture f;
        QVERIFY(f.table()->selectionModel()->selectedIndexes().isEmpty());
        QTest::mouseClick(f.dialog->copy_selected_button, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(f.w.status(), QString());
    }

    void the_copy_key_copies_whole_rows()
    {
        Fixture f;
        click_row(f.table(), 1);
        click_row(f.table(), 3, Qt::ControlModifier);
        // The key press goes to the table, so the table has to hold the focus that the clicks gave
        // it.
        QVERIFY(f.table()->hasFocus());
        QTest::keySequence(f.table(), QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("Line\tColumn\tMessage\n4\t2\t[ruff:E2] issue number 2\n8\t4\t[ruff:E4] issue number 4"));
        // Also from a button that holds the focus.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        // Moving the focus leaves the two rows selected. Header plus two rows hold two line
        // breaks; the marker text holds none, so a copy that didn't happen would count 0.
        f.dialog->copy_all_button->setFocus();
        QTest::keySequence(f.dialog->copy_all_button, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text().count(QLatin1Char('\n')), 2);
    }

    void copy_all_of_a_single_issue()
    {
        Fixture f({{3, 7, QStringLiteral("a message  with spaces")}});
        QTest::mouseClick(f.dialog->copy_all_button, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Line\tColumn\tMessage\n3\t7\ta message  with spaces"));
        QCOMPARE(f.w.status(), QStringLiteral("Copied 1 row(s) to clipboard"));
    }

    // Each break or tab inside a message must become one space, since a break would start a new
    // row in the pasted text and a tab a new column. CR LF counts as one break, two LF as two. In
    // the first row the LF and the two spaces after it give three spaces.
    void a_message_with_line_breaks_copies_as_one_row_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("copied");
        QTest::newRow("LF") << QStringLiteral("Argument missing\n  for parameter \"x\"")
                            << QStringLiteral("Argument missing   for parameter \"x\"");
        QTest::newRow("CR LF") << QStringLiteral("first\r\nsecond") << QStringLiteral("first second");
        QTest::newRow("lone CR") << QStringLiteral("first\rsecond") << QStringLiteral("first second");
        QTest::newRow("two breaks") << QStringLiteral("a\n\nb") << QStringLiteral("a  b");
        QTest::newRow("trailing break") << QStringLiteral("a\n") << QStringLiteral("a ");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a b");
        QTest::newRow("Unicode line and paragraph separators")
            << QStringLiteral("a\u2028b\u2029c\u0085d") << QStringLiteral("a b c d");
    }

    void a_message_with_line_breaks_copies_as_one_row()
    {
        QFETCH(QString, message);
        QFETCH(QString, copied);
        // The second issue shows that the break between two rows survives while those inside a
        // message are replaced.
        Fixture f({{3, 7, message}, {4, 1, QStringLiteral("next")}});
        QTest::mouseClick(f.dialog->copy_all_button, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("Line\tColumn\tMessage\n3\t7\t%1\n4\t1\tnext").arg(copied));
        // The table itself shows the message as the linter gave it.
        QCOMPARE(f.table()->item(0, 2)->text(), message);
    }

    void copy_all_of_an_empty_table_copies_the_header()
    {
        // The explicit empty list keeps the default argument, the six issues, from being used.
        Fixture f(IssueList{});
        f.dialog->_copy_all();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Line\tColumn\tMessage"));
        QCOMPARE(f.w.status(), QStringLiteral("Copied 0 row(s) to clipboard"));
    }

    void a_missing_cell_copies_as_empty()
    {
        Fixture f;
        // takeItem hands the item over to the caller, which must delete it. The cell is then null
        // in the table.
        delete f.table()->takeItem(1, 2);
        f.dialog->_copy_rows({1});
        // The tab before the absent message stays, so the row still has its three columns.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Line\tColumn\tMessage\n4\t2\t"));
    }

    void go_to_with_nothing_selected_goes_to_the_first_line()
    {
        Fixture f;
        QTextCursor cursor = f.editor->textCursor();
        cursor.setPosition(100);
        f.editor->setTextCursor(cursor);
        // The table gives itself a current cell when it takes the focus; take it away.
        f.table()->selectionModel()->clearCurrentIndex();
        QCOMPARE(f.table()->currentRow(), -1);
        QTest::mouseClick(f.dialog->goto_button, Qt::LeftButton);
        QVERIFY(!f.dialog->isVisible());
        QCOMPARE(f.dialog->result(), int(QDialog::Accepted));
        // The top of the text and not the first issue, which would be "2:1".
        QCOMPARE(f.caret(), QStringLiteral("1:1"));
    }

    void go_to_with_only_a_current_row()
    {
        Fixture f;
        // NoUpdate moves the current cell and leaves the selection alone. Row 3 then serves as the
        // fallback and gives 8:4.
        f.table()->setCurrentCell(3, 0, QItemSelectionModel::NoUpdate);
        QVERIFY(f.dialog->_selected_rows().isEmpty());
        f.dialog->_goto_selected();
        QCOMPARE(f.caret(), QStringLiteral("8:4"));
    }

    // One unreadable number discards both: line "5" with an empty column goes to 1:1, not to 5:1.
    void go_to_a_row_whose_numbers_cannot_be_read_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("column");
        QTest::newRow("line not a number") << QStringLiteral("x") << QStringLiteral("5");
        QTest::newRow("column not a number") << QStringLiteral("5") << QStringLiteral("");
        QTest::newRow("line with a fraction") << QStringLiteral("5.5") << QStringLiteral("2");
    }
    void go_to_a_row_whose_numbers_cannot_be_read()
    {
        QFETCH(QString, line);
        QFETCH(QString, column);
        Fixture f;
        QTextCursor cursor = f.editor->textCursor();
        cursor.setPosition(100);
        f.editor->setTextCursor(cursor);
        // The jump reads the cells' text, not the issues the dialog was built from; otherwise row
        // 2 would still lead to 6:3.
        f.table()->item(2, 0)->setText(line);
        f.table()->item(2, 1)->setText(column);
        click_row(f.table(), 2);
        f.dialog->_goto_selected();
        QCOMPARE(f.caret(), QStringLiteral("1:1"));
    }

    void a_double_click_goes_to_that_row()
    {
        Fixture f;
        // Another row is selected first, so the jump to 10:5 has to come from the row under the
        // double click.
        click_row(f.table(), 0);
        double_click_row(f.table(), 4, 1);
        QVERIFY(!f.dialog->isVisible());
        QCOMPARE(f.caret(), QStringLiteral("10:5"));
    }

    void close_and_escape_reject_and_do_nothing_else()
    {
        Fixture f;
        // With row 4 selected, a close that also jumped would leave the caret at 10:5.
        click_row(f.table(), 4);
        QTest::mouseClick(f.dialog->close_button, Qt::LeftButton);
        QVERIFY(!f.dialog->isVisible());
        QCOMPARE(f.dialog->result(), int(QDialog::Rejected));
        QCOMPARE(f.caret(), QStringLiteral("1:1"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

        f.dialog->show();
        QTest::keyClick(f.table(), Qt::Key_Escape);
        // Rejected is 0, which is also the result of a fresh dialog, so the result alone would
        // prove little without this check.
        QVERIFY(!f.dialog->isVisible());
        QCOMPARE(f.dialog->result(), int(QDialog::Rejected));
    }

    void enter_goes_to_the_selected_issue()
    {
        Fixture f;
        click_row(f.table(), 3);
        // The key is sent to the table and not to a button, so Return must work from where the
        // user selects.
        QTest::keyClick(f.table(), Qt::Key_Return);
        QVERIFY(!f.dialog->isVisible());
        QCOMPARE(f.caret(), QStringLiteral("8:4"));
    }

    // The real modal dialog through the program's own prompter: a double click in it
    // ends exec() and the caret lands on the issue.
    void the_window_shows_the_table_modally()
    {
        EditorMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        CodeEditor *editor = window._new_tab(window.left_tabs, QStringLiteral("abc\n").repeated(10));
        QString title;
        // Has to be queued before the dialog opens, because the call below doesn't return until
        // the dialog is closed. The timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, &window, [&title] {
            auto *dialog = qobject_cast<IssuesTableDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            double_click_row(dialog->table, 1);
            // If the double click failed to close the dialog, exec() would wait for ever;
            // rejecting it lets the comparisons below report the failure.
            if (dialog->isVisible())
                dialog->reject();
        });
        window._show_issues_table({{2, 1, QStringLiteral("a")}, {7, 3, QStringLiteral("b")}}, QStringLiteral("Untitled"));
        QCOMPARE(title, QStringLiteral("Syntax Issues \u2014 Untitled"));
        QCOMPARE(editor->textCursor().blockNumber(), 6);
        QCOMPARE(editor->textCursor().positionInBlock(), 2);
        QVERIFY(!QApplication::activeModalWidget());
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included here, after the class is complete.
QTEST_MAIN(TstIssuesTable)
#include "tst_issuestable.moc"
