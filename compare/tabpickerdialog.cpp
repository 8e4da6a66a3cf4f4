#include "compare/tabpickerdialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TabPickerDialog::TabPickerDialog(const QStringList &entries, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Compare with… (open tab)"));
    resize(480, 380);

    list = new QListWidget(this);
    list->addItems(entries);
    // The list has the focus when the dialog opens and so makes its first entry
    // current; set here too, so a dialog that never gets the focus behaves the same.
    if (list->count() > 0)
        list->setCurrentRow(0);

    compare_button = new QPushButton(QStringLiteral("Compare"), this);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    connect(compare_button, &QPushButton::clicked, this, &TabPickerDialog::_take_current);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(compare_button);
    buttons->addWidget(cancel_button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addLayout(buttons);
    list->setFocus();
}

void TabPickerDialog::_take_current()
{
    const int row = list->currentRow();
    if (row < 0)
        return;
    _chosen = row;
    accept();
}
