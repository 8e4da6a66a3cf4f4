/*
 * Puts the window's questions to the user through Qt's boxes and dialogs and hands back plain
 * answers. The questions with relabelled buttons build a QMessageBox, run it and compare the
 * clicked button with the standard ones, so callers see Save, Reset, Yes, Discard or Cancel
 * whatever the label says. The three file choosers share run_file_dialog(), where a cancelled
 * dialog becomes an empty list. The remaining methods pass straight on to Qt. The exec() calls run
 * an event loop of their own, so timers and signals are still served while a caller waits.
 */
#include "window/prompter.h"

#include "window/dialogfolder.h"
#include "window/encodingdiagnosticsdialog.h"
#include "window/garbledpreviewdialog.h"
#include "window/plainfileiconprovider.h"

#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPrintDialog>
#include <QPushButton>

QMessageBox::StandardButton Prompter::critical(QWidget *parent, const QString &title,
                                               const QString &text)
{
    // No buttons are passed, so Qt shows OK alone: the answer carries no choice, here and in
    // warning() and information().
    return QMessageBox::critical(parent, title, text);
}

QMessageBox::StandardButton Prompter::warning(QWidget *parent, const QString &title,
                                              const QString &text)
{
    return QMessageBox::warning(parent, title, text);
}

QMessageBox::StandardButton Prompter::information(QWidget *parent, const QString &title,
                                                  const QString &text)
{
    return QMessageBox::information(parent, title, text);
}

QMessageBox::StandardButton Prompter::question(QWidget *parent, const QString &title,
                                               const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    // The answer is one of the buttons passed in, so the caller's set decides which values it has
    // to handle.
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton Prompter::save_anyway_question(QWidget *parent, const QString &title,
                                                           const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Save | QMessageBox::Cancel, parent);
    // Only the label changes. The button keeps its standard identity, which is what the comparison
    // after exec() relies on.
    box.button(QMessageBox::Save)->setText(QStringLiteral("Save Anyway"));
    box.setDefaultButton(QMessageBox::Cancel);
    // Escape and the close button count as a click on Cancel, so leaving the box without a choice
    // does not save.
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    // Just a click on the relabelled button gives Save; every other way out of the box falls to
    // Cancel.
    return box.clickedButton() == box.button(QMessageBox::Save) ? QMessageBox::Save : QMessageBox::Cancel;
}

QMessageBox::StandardButton Prompter::overwrite_reload_question(QWidget *parent, const QString &title,
                                                                const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Save | QMessageBox::Reset | QMessageBox::Cancel,
                    parent);
    // Save and Reset are borrowed for their identity: the caller gets Save for "Overwrite" and
    // Reset for "Reload", and must not read them by their usual meaning.
    box.button(QMessageBox::Save)->setText(QStringLiteral("Overwrite"));
    box.button(QMessageBox::Reset)->setText(QStringLiteral("Reload"));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    // Both answers that touch data need their own button clicked. A click on "Reload" fails the
    // comparison with Save, matches Reset on the second round and returns it; a click on Cancel
    // matches neither and drops out of the loop.
    for (const QMessageBox::StandardButton answer : {QMessageBox::Save, QMessageBox::Reset}) {
        if (box.clickedButton() == box.button(answer))
            return answer;
    }
    return QMessageBox::Cancel;
}

QMessageBox::StandardButton Prompter::backup_copy_question(QWidget *parent, const QString &title,
                                                           const QString &text, const QString &action)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::Cancel, parent);
    // The caller words this button, since what it does differs from case to case; the answer is
    // Yes for any wording.
    box.button(QMessageBox::Yes)->setText(action);
    // "Keep Copy" is the Cancel button under another label, so choosing it and closing the box
    // give the same answer.
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Keep Copy"));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Cancel;
}

QMessageBox::StandardButton Prompter::recovery_question(QWidget *parent, const QString &title,
                                                        const QString &text, const QString &details)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::Discard | QMessageBox::Cancel,
                    parent);
    box.setInformativeText(details);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Recover"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Discard"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Later"));
    // "Later" is the default and the escape button because it is the one answer that loses
    // nothing: on Cancel, EditorMain::offer_recovery() returns before it removes a journal, while
    // on Discard it deletes them unopened.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Yes))
        return QMessageBox::Yes;
    if (box.clickedButton() == box.button(QMessageBox::Discard))
        return QMessageBox::Discard;
    // Whatever is not clearly Recover or Discard ends here as Later. Were Discard the fallback, a
    // closed box would cost the user the journals.
    return QMessageBox::Cancel;
}

void Prompter::about(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::about(parent, title, text);
}

QMessageBox::StandardButton Prompter::message_box(QWidget *parent, QMessageBox::Icon icon,
                                                  const QString &title, const QString &text,
                                                  const QString &informativeText,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setInformativeText(informativeText);
    box.setDefaultButton(defaultButton);
    // The box holds standard buttons only, so exec() returns the value of the one clicked and the
    // cast is exact. A box with a button added by hand would need clickedButton() instead.
    return QMessageBox::StandardButton(box.exec());
}

namespace {

// The file dialogs are built here rather than through QFileDialog's static functions:
// they get an icon provider that never reads a file, and always a start of our own,
// never one the dialog remembers (which may be a pseudo folder from an earlier run).
QStringList run_file_dialog(QWidget *parent, const QString &caption, const QString &start, bool namesFile,
                            const QString &filter, QFileDialog::FileMode fileMode,
                            QFileDialog::AcceptMode acceptMode)
{
    PlainFileIconProvider icons;   // declared first: the dialog uses it until it is gone
    QFileDialog dialog(parent, caption,
                       DialogFolder::safe_start(start, namesFile, DialogFolder::fallback_folder()), filter);
    dialog.setIconProvider(&icons);
    // Qt hands this option on to the dialog's icon provider, so it is set after the provider is
    // installed.
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
    dialog.setFileMode(fileMode);
    dialog.setAcceptMode(acceptMode);
    // A cancelled dialog gives an empty list, which is how callers tell it from a choice.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

QStringList Prompter::getOpenFileNames(QWidget *parent, const QString &caption,
                                       const QString &dir, const QString &filter)
{
    // ExistingFiles lets several files be picked at once; the other two choosers return a single
    // path.
    return run_file_dialog(parent, caption, dir, false, filter, QFileDialog::ExistingFiles,
                           QFileDialog::AcceptOpen);
}

QString Prompter::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    // value(0) gives an empty string for the empty list of a cancelled dialog, where first() would
    // require an entry.
    return run_file_dialog(parent, caption, dir, false, filter, QFileDialog::ExistingFile,
                           QFileDialog::AcceptOpen)
        .value(0);
}

QString Prompter::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    // The start may name a file here, hence true for namesFile. AnyFile accepts a name that does
    // not exist yet, and for an existing one Qt asks before it accepts.
    return run_file_dialog(parent, caption, dir, true, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave)
        .value(0);
}

QString Prompter::getText(QWidget *parent, const QString &title, const QString &label,
                          const QString &text, bool *ok)
{
    // An accepted empty line and a cancel both return an empty string; only ok tells them apart.
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, ok);
}

QString Prompter::getItem(QWidget *parent, const QString &title, const QString &label,
                          const QStringList &items, int current, bool *ok)
{
    // The false makes the list not editable, so the user can only pick one of the items. Test ok
    // for a cancel, not the text.
    return QInputDialog::getItem(parent, title, label, items, current, false, ok);
}

QFont Prompter::getFont(bool *ok, const QFont &initial, QWidget *parent, const QString &title)
{
    // On a cancel ok is false and the font returned is initial, so it can be applied without harm
    // but is no choice.
    return QFontDialog::getFont(ok, initial, parent, title);
}

bool Prompter::print_dialog(QPrinter *printer, QWidget *parent)
{
    // The dialog writes the accepted settings into the caller's printer, which must outlive this
    // call.
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

int Prompter::exec_dialog(QDialog *dialog)
{
    // The caller keeps the dialog and can read its state after it closes.
    return dialog->exec();
}

int Prompter::exec_garbled_preview(GarbledPreviewDialog *dialog)
{
    // A method for this type alone gives an override the preview itself, with no cast from
    // QDialog.
    return dialog->exec();
}

int Prompter::exec_encoding_diagnostics(EncodingDiagnosticsDialog *dialog)
{
    return dialog->exec();
}

QAction *Prompter::exec_menu(QMenu *menu, const QPoint &globalPos)
{
    // The chosen action has also emitted triggered() by the time it is returned: a caller that
    // acts on the result as well would run a connected command twice.
    return menu->exec(globalPos);
}
