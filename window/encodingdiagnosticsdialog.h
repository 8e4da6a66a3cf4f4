#pragma once

#include "text/encodingdiagnosis.h"
#include "text/mojibakerepair.h"

#include <QDialog>
#include <QList>
#include <QString>

class Prompter;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

// The list of what Encoding Diagnostics found in a document, with the report for the
// clipboard and the automatic repair of the document's text. The list is fixed when the
// dialog is built; the dialog is modal, so the text cannot change under it.
class EncodingDiagnosticsDialog : public QDialog {
    Q_OBJECT
public:
    EncodingDiagnosticsDialog(Prompter &prompter, QPlainTextEdit *document, const QString &name,
                              const QList<EncodingIssue> &issues, QWidget *parent = nullptr);

    void show_details(QListWidgetItem *item);
    void copy_report();
    void repair_issues();
    // Offers the checked repair plan of the document's text first, before the pattern
    // repair: "Apply Repair Plan: read as Windows-1252, re-decoded as UTF-8".
    void offer_plan(const MojibakePlan &plan);
    void apply_plan();

    const QList<EncodingIssue> issues;
    const QString name;

    QLabel *header = nullptr;
    QListWidget *list = nullptr;
    QLabel *hint = nullptr;
    QPushButton *plan_button = nullptr;    // hidden unless a plan is offered
    QPushButton *repair_button = nullptr;
    QPushButton *copy_button = nullptr;
    QPushButton *close_button = nullptr;

    // Turns the document's text before into text in one edit block, so that one Undo
    // gives the old text back. False, with the document untouched, when the edit's
    // memory is not there (see MemoryHeadroom).
    static bool replace_all_undoably(QPlainTextEdit *document, const QString &before, const QString &text);

signals:
    void status_message(const QString &message, int milliseconds);

private:
    void refuse_for_memory();

    Prompter &_prompter;
    QPlainTextEdit *_document;
    MojibakePlan _plan;
};
