#pragma once

#include "tools/issue.h"

#include <QDialog>
#include <QList>
#include <QString>

class QAction;
class QPushButton;
class QTableWidget;

// The list of a lint check's issues: one read-only row per issue, copied as
// tab-separated text or followed (goto_requested) into the window's target editor.
class IssuesTableDialog : public QDialog {
    Q_OBJECT
public:
    IssuesTableDialog(const IssueList &issues, const QString &source_name, QWidget *parent = nullptr);

    // Rows whose every cell is selected, in the order they were selected.
    QList<int> _selected_rows() const;
    void _copy_rows(const QList<int> &rows);
    void _copy_selected();
    void _copy_all();
    void _goto_selected();

    // The clipboard text of the rows: a header line, then one line per row with its
    // cells joined by tabs, LF between lines and none after the last.
    static QString rows_text(const QList<QStringList> &rows);

    QTableWidget *table = nullptr;
    QPushButton *copy_selected_button = nullptr;
    QPushButton *copy_all_button = nullptr;
    QPushButton *goto_button = nullptr;
    QPushButton *close_button = nullptr;
    QAction *copy_action = nullptr;

signals:
    // The issue to go to, once the dialog has closed.
    void goto_requested(int line, int column);
    void status_message(const QString &message, int milliseconds);

private:
    QStringList _row_cells(int row) const;
};
