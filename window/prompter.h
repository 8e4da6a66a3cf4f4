#pragma once

#include <QFont>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class EncodingDiagnosticsDialog;
class GarbledPreviewDialog;
class QPrinter;
class QWidget;

// Every modal question the window asks goes through here. The program uses this class
// as it is, which calls the standard Qt boxes and dialogs; tests install a subclass that
// records each request and answers from a script, so no test ever waits on a modal box.
class Prompter {
public:
    virtual ~Prompter() = default;

    virtual QMessageBox::StandardButton critical(QWidget *parent, const QString &title,
                                                 const QString &text);
    virtual QMessageBox::StandardButton warning(QWidget *parent, const QString &title,
                                                const QString &text);
    virtual QMessageBox::StandardButton information(QWidget *parent, const QString &title,
                                                    const QString &text);
    virtual QMessageBox::StandardButton question(QWidget *parent, const QString &title,
                                                 const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton);
    virtual void about(QWidget *parent, const QString &title, const QString &text);
    // A box made to measure: its icon (NoIcon for none), an informative text under the
    // text, the buttons and the default one. With no parent it is a window of its own.
    // Escape and closing the box give its Cancel button when it has one.
    virtual QMessageBox::StandardButton message_box(QWidget *parent, QMessageBox::Icon icon,
                                                    const QString &title, const QString &text,
                                                    const QString &informativeText,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton);
    // A warning question with the buttons "Save Anyway" (answered as Save) and Cancel,
    // the default; Escape and closing the box answer Cancel.
    virtual QMessageBox::StandardButton save_anyway_question(QWidget *parent, const QString &title,
                                                             const QString &text);
    // A warning question about a file that changed on disk, with the buttons "Overwrite"
    // (answered as Save), "Reload" (answered as Reset) and Cancel, the default; Escape
    // and closing the box answer Cancel.
    virtual QMessageBox::StandardButton overwrite_reload_question(QWidget *parent, const QString &title,
                                                                  const QString &text);
    // A question about a copy of a file's original found beside it: a button that says
    // what would be done ("Restore", "Remove Copy"; answered as Yes) and "Keep Copy", the
    // default; Escape and closing the box answer Cancel.
    virtual QMessageBox::StandardButton backup_copy_question(QWidget *parent, const QString &title,
                                                             const QString &text, const QString &action);
    // The question about documents a crash or a kill left unsaved, each listed in details:
    // "Recover" (answered as Yes), "Discard" (answered as Discard) and "Later", the
    // default (answered as Cancel); Escape and closing the box answer Later.
    virtual QMessageBox::StandardButton recovery_question(QWidget *parent, const QString &title,
                                                          const QString &text, const QString &details);

    virtual QStringList getOpenFileNames(QWidget *parent, const QString &caption,
                                         const QString &dir, const QString &filter);
    virtual QString getOpenFileName(QWidget *parent, const QString &caption,
                                    const QString &dir, const QString &filter);
    virtual QString getSaveFileName(QWidget *parent, const QString &caption,
                                    const QString &dir, const QString &filter);
    virtual QString getText(QWidget *parent, const QString &title, const QString &label,
                            const QString &text, bool *ok);
    virtual QString getItem(QWidget *parent, const QString &title, const QString &label,
                            const QStringList &items, int current, bool *ok);
    virtual QFont getFont(bool *ok, const QFont &initial, QWidget *parent, const QString &title);
    // Runs the print dialog for the printer; true when the user accepted it.
    virtual bool print_dialog(QPrinter *printer, QWidget *parent);
    // Runs a dialog the window built itself; returns its exec() result.
    virtual int exec_dialog(class QDialog *dialog);
    // The encoding preview and the diagnostics list; each returns its exec() result.
    virtual int exec_garbled_preview(GarbledPreviewDialog *dialog);
    virtual int exec_encoding_diagnostics(EncodingDiagnosticsDialog *dialog);
    // Shows a popup menu at a screen point until it closes; the chosen entry or null.
    virtual class QAction *exec_menu(class QMenu *menu, const QPoint &globalPos);
};
