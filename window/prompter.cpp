#include "window/prompter.h"

#include "window/encodingdiagnosticsdialog.h"
#include "window/garbledpreviewdialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPrintDialog>

QMessageBox::StandardButton Prompter::critical(QWidget *parent, const QString &title,
                                               const QString &text)
{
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
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

void Prompter::about(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::about(parent, title, text);
}

QStringList Prompter::getOpenFileNames(QWidget *parent, const QString &caption,
                                       const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString Prompter::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString Prompter::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString Prompter::getText(QWidget *parent, const QString &title, const QString &label,
                          const QString &text, bool *ok)
{
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, ok);
}

QString Prompter::getItem(QWidget *parent, const QString &title, const QString &label,
                          const QStringList &items, int current, bool *ok)
{
    return QInputDialog::getItem(parent, title, label, items, current, false, ok);
}

QFont Prompter::getFont(bool *ok, const QFont &initial, QWidget *parent, const QString &title)
{
    return QFontDialog::getFont(ok, initial, parent, title);
}

bool Prompter::print_dialog(QPrinter *printer, QWidget *parent)
{
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

int Prompter::exec_dialog(QDialog *dialog)
{
    return dialog->exec();
}

int Prompter::exec_garbled_preview(GarbledPreviewDialog *dialog)
{
    return dialog->exec();
}

int Prompter::exec_encoding_diagnostics(EncodingDiagnosticsDialog *dialog)
{
    return dialog->exec();
}

QAction *Prompter::exec_menu(QMenu *menu, const QPoint &globalPos)
{
    return menu->exec(globalPos);
}
