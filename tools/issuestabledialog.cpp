/*
 * Shows a linter's issues in a three-column table and lets the user copy rows or jump to one. The
 * table's cell texts are the only store after construction: copying and jumping both read them
 * back through _row_cells(). The copy commands gather row numbers and meet in _copy_rows(), which
 * fills the clipboard and announces the count by signal. Jumping closes the dialog and hands the
 * position to whoever is connected to goto_requested.
 */
#include "tools/issuestabledialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QTableWidgetItem *read_only_item(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// One issue is one line of the copy: a line break inside a cell (a linter's message can
// hold several) or a tab would start another row or column where it is pasted.
QString one_line_cell(QString cell)
{
    // The CRLF alternative stands first so that the pair becomes one space, not two. The pattern
    // is static, so it is compiled once for all cells.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\n\\r\\t\\v\\f\\x{85}\\x{2028}\\x{2029}]"));
    return cell.replace(breaks, QStringLiteral(" "));
}

} // namespace

IssuesTableDialog::IssuesTableDialog(const IssueList &issues, const QString &source_name,
                                     QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Syntax Issues — %1").arg(source_name));
    resize(780, 480);

    // The row count is set here because setItem() fills only rows that exist. The table takes
    // ownership of the items.
    table = new QTableWidget(int(issues.size()), 3, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Line"), QStringLiteral("Column"), QStringLiteral("Message")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    for (int row = 0; row < issues.size(); ++row) {
        const Issue &issue = issues.at(row);
        table->setItem(row, 0, read_only_item(QString::number(issue.line)));
        table->setItem(row, 1, read_only_item(QString::number(issue.column)));
        table->setItem(row, 2, read_only_item(issue.message));
    }
    // Fits the columns to their texts first; the last one, the message, then stretches over the
    // width that is left.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);

    copy_selected_button = new QPushButton(QStringLiteral("Copy Selected"), this);
    copy_all_button = new QPushButton(QStringLiteral("Copy All"), this);
    goto_button = new QPushButton(QStringLiteral("Go To"), this);
    close_button = new QPushButton(QStringLiteral("Close"), this);
    // Enter follows the selected issue; without this it would press whichever button
    // Qt picks as the dialog's default, Copy Selected.
    for (QPushButton *button : {copy_selected_button, copy_all_button, close_button})
        button->setAutoDefault(false);
    goto_button->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(copy_selected_button);
    buttons->addWidget(copy_all_button);
    buttons->addWidget(goto_button);
    buttons->addStretch(1);
    buttons->addWidget(close_button);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addLayout(buttons);

    connect(copy_selected_button, &QPushButton::clicked, this, &IssuesTableDialog::_copy_selected);
    connect(copy_all_button, &QPushButton::clicked, this, &IssuesTableDialog::_copy_all);
    connect(goto_button, &QPushButton::clicked, this, &IssuesTableDialog::_goto_selected);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    // The signal's row and column are dropped: _goto_selected() works from the selection and the
    // current row instead.
    connect(table, &QTableWidget::cellDoubleClicked, this, &IssuesTableDialog::_goto_selected);

    // The Copy key copies whole rows from anywhere in the dialog. The window-wide
    // shortcut wins over the table's own Copy key, which would copy one cell only.
    copy_action = new QAction(QStringLiteral("Copy"), this);
    copy_action->setShortcut(QKeySequence::Copy);
    copy_action->setShortcutContext(Qt::WindowShortcut);
    connect(copy_action, &QAction::triggered, this, &IssuesTableDialog::_copy_selected);
    addAction(copy_action);
}

// Lists only rows selected in full, in the order the selection model gives them. A row with just
// some of its cells selected is left out, which is why the callers have a fallback.
QList<int> IssuesTableDialog::_selected_rows() const
{
    QList<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows.append(index.row());
    return rows;
}

QStringList IssuesTableDialog::_row_cells(int row) const
{
    QStringList cells;
    for (int column = 0; column < 3; ++column) {
        const QTableWidgetItem *item = table->item(row, column);
        // A cell without an item still yields an empty string, so callers can count on three
        // entries and index them directly.
        cells.append(item ? item->text() : QString());
    }
    return cells;
}

QString IssuesTableDialog::rows_text(const QList<QStringList> &rows)
{
    QStringList lines{QStringLiteral("Line\tColumn\tMessage")};
    for (const QStringList &cells : rows) {
        QStringList one_line;
        for (const QString &cell : cells)
            one_line.append(one_line_cell(cell));
        lines.append(one_line.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n'));
}

void IssuesTableDialog::_copy_rows(const QList<int> &rows)
{
    QList<QStringList> cells;
    for (int row : rows)
        cells.append(_row_cells(row));
    QApplication::clipboard()->setText(rows_text(cells));
    emit status_message(QStringLiteral("Copied %1 row(s) to clipboard").arg(rows.size()), 2500);
}

void IssuesTableDialog::_copy_selected()
{
    QList<int> rows = _selected_rows();
    if (rows.isEmpty()) {
        // No row is selected in full, so any row with a selected cell counts. Each cell reports
        // its own row, hence the sort, which std::unique needs to drop repeats: 4, 2, 4 becomes 2,
        // 4.
        for (const QModelIndex &index : table->selectionModel()->selectedIndexes())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    // Returning here leaves the clipboard as it was; otherwise a copy with nothing selected would
    // replace its content with the bare header.
    if (rows.isEmpty())
        return;
    _copy_rows(rows);
}

void IssuesTableDialog::_copy_all()
{
    QList<int> rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows.append(row);
    _copy_rows(rows);
}

void IssuesTableDialog::_goto_selected()
{
    const QList<int> selected = _selected_rows();
    // currentRow() is -1 when there is no current cell, and the range test below catches that.
    const int row = selected.isEmpty() ? table->currentRow() : selected.first();
    // The start of the document is the target when no row can be used, as with an empty table; the
    // dialog closes and the signal goes out even then.
    int line = 1;
    int column = 1;
    if (row >= 0 && row < table->rowCount()) {
        const QStringList cells = _row_cells(row);
        bool line_ok = false;
        bool column_ok = false;
        const int read_line = cells.at(0).toInt(&line_ok, 10);
        const int read_column = cells.at(1).toInt(&column_ok, 10);
        // Both numbers must parse before either is taken, so a line is never paired with the
        // column of a failed read.
        if (line_ok && column_ok) {
            line = read_line;
            column = read_column;
        }
    }
    // Closing comes before the signal, so the dialog is already hidden when a directly connected
    // receiver moves to the position.
    accept();
    emit goto_requested(line, column);
}
