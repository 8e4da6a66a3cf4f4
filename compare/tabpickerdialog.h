#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

// The list of open tabs that Compare with open tab… offers. "Compare" takes the list's
// current entry and accepts; with no current entry it does nothing and stays open.
class TabPickerDialog : public QDialog {
    Q_OBJECT
public:
    TabPickerDialog(const QStringList &entries, QWidget *parent = nullptr);

    // The row remembered when "Compare" accepted, or -1.
    int chosen_row() const { return _chosen; }

    QListWidget *list = nullptr;
    QPushButton *compare_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    void _take_current();

    int _chosen = -1;
};
