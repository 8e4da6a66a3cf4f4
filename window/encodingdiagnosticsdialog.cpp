/*
 * Shows a list of encoding issues in a modal dialog and can rewrite the document's text to repair
 * them. Details and the clipboard report come from the issue list passed in, while both repairs
 * read the document's text afresh when their button is pressed. The pattern repair computes its
 * new text at that moment; the plan repair uses text handed over earlier through offer_plan, and
 * does nothing without it. Both make their edit in replace_all_undoably, then report and close the
 * dialog as accepted. When memory runs short before the edit is in, they show an error instead and
 * the dialog stays open.
 */
#include "window/encodingdiagnosticsdialog.h"

#include "editor/codeeditor.h"
#include "text/memoryheadroom.h"
#include "window/prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <new>

namespace {

// Set on the dialog, these rules reach its child widgets too. A child's own style sheet then adds
// only what differs: a bold button keeps the 8px 16px padding from here.
const char *const DialogStyle = "QListWidget { border: 1px solid #ccc; font-size: 10pt; }"
                                "QListWidget::item { padding: 10px; }"
                                "QPushButton { padding: 8px 16px; border-radius: 4px; font-size: 10pt; }"
                                "QLabel { padding: 8px; font-size: 11pt; }";

// The editor's own view of its text keeps U+2028 and U+00A0 as they are; a plain
// QPlainTextEdit has only toPlainText.
QString text_of(const QPlainTextEdit *document)
{
    // The cast gives null for an editor that is not a CodeEditor, which then takes the plain path
    // below.
    if (const auto *editor = qobject_cast<const CodeEditor *>(document))
        return editor->document_text();
    // Characters are swapped one for one here, so offsets into this string still match the
    // document's positions, which replace_all_undoably needs.
    return document->toPlainText();
}

} // namespace

// The issues and the name are copied into members, but the prompter and the document are only
// referred to, so both must outlive the dialog.
EncodingDiagnosticsDialog::EncodingDiagnosticsDialog(Prompter &prompter, QPlainTextEdit *document,
                                                     const QString &name, const QList<EncodingIssue> &issues,
                                                     QWidget *parent)
    : QDialog(parent), issues(issues), name(name), _prompter(prompter), _document(document)
{
    setWindowTitle(QStringLiteral("Encoding Issues \u2014 %1").arg(name));
    resize(700, 450);
    setModal(true);
    setStyleSheet(QString::fromLatin1(DialogStyle));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    // The label renders rich text, so a name holding < or & has to be escaped or it would be read
    // as markup. The name goes in after the count, so a %1 inside it is not taken for a
    // placeholder.
    header = new QLabel(QStringLiteral("<b>Found %1 encoding issue(s) in %2</b>")
                            .arg(issues.size())
                            .arg(name.toHtmlEscaped()),
                        this);
    header->setTextFormat(Qt::RichText);
    layout->addWidget(header);

    list = new QListWidget(this);
    // Rows are added in the order of the issues and the list is not sorted: row 2 is issues[2].
    // show_details relies on this.
    for (const EncodingIssue &issue : issues)
        list->addItem(EncodingDiagnosis::row_text(issue));
    layout->addWidget(list, 1);

    hint = new QLabel(QStringLiteral("Click 'Attempt Auto-Repair' to automatically fix detected issues."), this);
    hint->setStyleSheet(QStringLiteral("font-style: italic; color: #888;"));
    layout->addWidget(hint);

    auto *buttons = new QHBoxLayout();
    // The button gets its text only in offer_plan, and stays hidden until then.
    plan_button = new QPushButton(this);
    plan_button->setStyleSheet(QStringLiteral("font-weight: bold;"));
    plan_button->hide();
    buttons->addWidget(plan_button);
    repair_button = new QPushButton(QStringLiteral("\U0001F527 Attempt Auto-Repair"), this);
    repair_button->setStyleSheet(QStringLiteral("font-weight: bold;"));
    buttons->addWidget(repair_button);
    copy_button = new QPushButton(QStringLiteral("\U0001F4CB Copy Report"), this);
    buttons->addWidget(copy_button);
    buttons->addStretch();
    close_button = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);

    connect(list, &QListWidget::itemDoubleClicked, this, &EncodingDiagnosticsDialog::show_details);
    connect(plan_button, &QPushButton::clicked, this, &EncodingDiagnosticsDialog::apply_plan);
    connect(repair_button, &QPushButton::clicked, this, &EncodingDiagnosticsDialog::repair_issues);
    connect(copy_button, &QPushButton::clicked, this, &EncodingDiagnosticsDialog::copy_report);
    // Close ends the dialog with reject, so an accepted result means that a repair went into the
    // document.
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
}

void EncodingDiagnosticsDialog::show_details(QListWidgetItem *item)
{
    // A null item, or one that is not in the list, gives -1 and is ignored.
    const int row = item ? list->row(item) : -1;
    if (row < 0 || row >= issues.size())
        return;
    _prompter.information(this, QStringLiteral("Issue Details"), EncodingDiagnosis::details_text(issues[row]));
}

void EncodingDiagnosticsDialog::copy_report()
{
    QApplication::clipboard()->setText(EncodingDiagnosis::report(name, issues));
    emit status_message(QStringLiteral("Report copied to clipboard"), 2000);
}

// The caller must pass as before exactly what the document holds now, since offsets into it become
// cursor positions. Equal texts give an empty edit and true. Building the inserted text may throw
// std::bad_alloc, which callers treat like a false result.
bool EncodingDiagnosticsDialog::replace_all_undoably(QPlainTextEdit *document, const QString &before,
                                                     const QString &text)
{
    // Only the stretch between the common start and the common end is replaced: the
    // same text and the same single Undo step as replacing everything, but a repair of
    // a leading mark in a file of hundreds of MB does not lay out the whole file again.
    // The editor's positions are the text's UTF-16 positions, so they can be used as
    // they are, as long as no surrogate pair is cut.
    const qsizetype common = qMin(before.size(), text.size());
    // Stopping at the shorter length keeps the comparison inside both strings. Going from "aa" to
    // "aaa", common is 2 and start is 2.
    qsizetype start = std::mismatch(before.cbegin(), before.cbegin() + common, text.cbegin()).first - before.cbegin();
    // If two emoji share their high surrogate and differ in the low one, the match ends between
    // the halves. Stepping back one puts the whole pair into the replaced stretch.
    if (start > 0 && before[start - 1].isHighSurrogate())
        --start;
    qsizetype end = 0;
    // The bound stops the common end from overlapping the common start in the shorter text.
    // Dropping a leading mark from a text of mark plus "abc" gives common 3, start 0 and end 3, so
    // only position 0 to 1 is removed and nothing is inserted.
    while (end < common - start && before[before.size() - 1 - end] == text[text.size() - 1 - end])
        ++end;
    // A kept end that begins with a low surrogate has its high half in the replaced stretch, so
    // that unit is given up as well.
    if (end > 0 && before[before.size() - end].isLowSurrogate())
        --end;
    // Every allocation that can fail comes before the edit: the document is not safe
    // against running out of memory in the middle of one.
    const QString inserted = text.mid(start, text.size() - end - start);
    const qint64 lines_replaced = MemoryHeadroom::line_breaks(QStringView(before).sliced(start, before.size() - end - start));
    if (!MemoryHeadroom::fits(MemoryHeadroom::edit_estimate(before.size(), inserted.size(), lines_replaced,
                                                            MemoryHeadroom::line_breaks(inserted))))
        return false;
    QTextCursor cursor(document->document());
    cursor.beginEditBlock();
    cursor.setPosition(int(start));
    // KeepAnchor leaves the anchor at start, so this selects the stretch that is removed next.
    cursor.setPosition(int(before.size() - end), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertText(inserted);
    cursor.endEditBlock();
    return true;
}

void EncodingDiagnosticsDialog::repair_issues()
{
    QString before;
    EncodingRepair repair;
    // Reading the text and working out the repair both build large strings. A failure here comes
    // before any edit, so the document is unchanged.
    try {
        before = text_of(_document);
        repair = EncodingDiagnosis::repair(before);
    } catch (const std::bad_alloc &) {
        refuse_for_memory();
        return;
    }
    if (!repair.changed) {
        _prompter.information(this, QStringLiteral("No Repairs Applied"),
                              QStringLiteral("Could not automatically repair the detected issues.\n\n"
                                             "Manual intervention may be required, or the issues detected "
                                             "may not be automatically fixable."));
        return;
    }
    const qsizetype before_points = EncodingDiagnosis::code_points(before);
    const qsizetype after_points = EncodingDiagnosis::code_points(repair.text);
    // Stays false both when the memory estimate refuses the edit and when an allocation throws, so
    // one check below covers the two cases.
    bool replaced = false;
    try {
        replaced = replace_all_undoably(_document, before, repair.text);
    } catch (const std::bad_alloc &) {
    }
    if (!replaced) {
        refuse_for_memory();
        return;
    }
    // What is left is told when there is memory to find it; the repair is in either way.
    QStringList left;
    try {
        left = EncodingDiagnosis::left_after_repair(before, repair.text);
    } catch (const std::bad_alloc &) {
    }
    // Drops this copy of the old text before the message box waits for the user; its code points
    // were counted earlier.
    before = QString();
    _document->document()->setModified(true);
    _prompter.information(this, QStringLiteral("Repair Complete"),
                          EncodingDiagnosis::repair_summary(repair, before_points, after_points, left));
    emit status_message(QStringLiteral("Repaired %1 encoding issue(s)").arg(repair.records.size()), 4000);
    // Closing comes last, because the listed issues describe the text as it was before the repair.
    accept();
}

void EncodingDiagnosticsDialog::offer_plan(const MojibakePlan &plan)
{
    // Stored even when it is not offered, so that apply_plan judges by the latest plan and not by
    // an earlier one.
    _plan = plan;
    plan_button->setVisible(plan.offered);
    if (!plan.offered)
        return;
    plan_button->setText(QStringLiteral("Apply Repair Plan: %1").arg(plan.explanation));
    plan_button->setToolTip(QStringLiteral("Undo the misreading of the whole text; re-encoding the result gives "
                                           "back the text as it is now"));
    // Takes the bold off this button, leaving the plan button as the one that stands out.
    repair_button->setStyleSheet(QString());
    hint->setText(QStringLiteral("Click 'Apply Repair Plan' to read the whole text back as it was written; "
                                 "'Attempt Auto-Repair' replaces only the listed patterns."));
}

void EncodingDiagnosticsDialog::apply_plan()
{
    if (!_plan.offered)
        return;
    bool replaced = false;
    QString before;
    try {
        before = text_of(_document);
        // The plan's text was worked out earlier, so it must belong to the text the document still
        // has; any edit made since then would be overwritten.
        replaced = replace_all_undoably(_document, before, _plan.text);
    } catch (const std::bad_alloc &) {
    }
    if (!replaced) {
        refuse_for_memory();
        return;
    }
    _document->document()->setModified(true);
    const QStringList left = EncodingDiagnosis::left_after_repair(_plan.text, _plan.text);
    QString text = QStringLiteral("\u2713 Repair Plan Applied\n\n  \u2022 %1").arg(_plan.explanation);
    if (!left.isEmpty())
        text += QStringLiteral("\n\nStill left:\n  \u2022 ") + left.join(QStringLiteral("\n  \u2022 "));
    // The arg calls apply to this literal alone, before it is appended, so a %1 in the explanation
    // or in the remaining issues cannot take up a count.
    text += QStringLiteral("\n\nOriginal: %1 chars\nRepaired: %2 chars")
                .arg(EncodingDiagnosis::code_points(before))
                .arg(EncodingDiagnosis::code_points(_plan.text));
    _prompter.information(this, QStringLiteral("Repair Complete"), text);
    emit status_message(QStringLiteral("Applied the repair plan"), 4000);
    accept();
}

// Shared by both repairs. It does not close the dialog, so the report can still be copied or the
// repair tried again.
void EncodingDiagnosticsDialog::refuse_for_memory()
{
    _prompter.critical(this, QStringLiteral("Repair Error"),
                       QStringLiteral("Not enough memory to repair the document"));
}
