#pragma once

#include "window/encodingdiagnosticsdialog.h"
#include "window/garbledpreviewdialog.h"
#include "window/prompter.h"

#include <QAction>
#include <QDialog>
#include <QFont>
#include <QList>
#include <QMenu>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// A prompter for tests: it records every box and dialog the window asks for and answers
// from queues filled by the test. A request with nothing planned gets the answer a user
// closing the box would give (Cancel / Escape / no file), so a test never hangs.
class ScriptedPrompter : public Prompter {
public:
    struct Request {
        QString kind;     // "critical", "warning", "information", "question", "about", "open", "save", ...
        QString title;
        QString text;     // box text, or the start directory / path of a file dialog
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString filter;
        // Of a box made to measure (message_box) only
        QString informative;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget *parent = nullptr;
    };

    QList<Request> requests;
    QQueue<QMessageBox::StandardButton> answers;   // for question boxes and message_box
    QQueue<QStringList> openAnswers;               // for getOpenFileNames / getOpenFileName
    QQueue<QString> saveAnswers;                   // for getSaveFileName
    QQueue<QVariant> textAnswers;                  // for getText / getItem (null = cancelled)
    // Drives every dialog the window builds that no queued script below takes (show it,
    // click in it) and gives its result; without one the dialog is closed unseen, as by
    // Escape.
    std::function<int(QDialog *)> dialog_handler;
    // For the program's own dialogs: each script gets the real dialog, not shown, drives
    // it as a user would (rows, buttons) and returns the dialog's result. Without a
    // script the dialog is cancelled.
    QQueue<std::function<int(GarbledPreviewDialog *)>> previewScripts;
    QQueue<std::function<int(EncodingDiagnosticsDialog *)>> diagnosticsScripts;
    // For the window's own dialogs, one script per dialog in turn: each gets the real
    // dialog, drives it (shown, not exec'd) and returns what exec() would have.
    QQueue<std::function<int(QDialog *)>> dialogScripts;
    QQueue<QString> menuAnswers;                   // popup menus: the entry to choose ("" = close)
    QQueue<QFont> fontAnswers;                     // for getFont (none planned = cancelled)
    // For the print dialog: given the printer, says whether the user accepted (none = cancelled).
    std::function<bool(QPrinter *)> printAnswer;
    // Called while an information box is open, to see what the program did before it.
    std::function<void(const Request &)> onInformation;
    // Called while the recovery question is open, before it is answered.
    std::function<void(const Request &)> onRecovery;

    QStringList kinds() const
    {
        QStringList out;
        for (const Request &r : requests)
            out << r.kind;
        return out;
    }

    QMessageBox::StandardButton critical(QWidget *, const QString &title, const QString &text) override
    {
        requests.append({QStringLiteral("critical"), title, text, QMessageBox::Ok, QMessageBox::NoButton, {}});
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton warning(QWidget *, const QString &title, const QString &text) override
    {
        requests.append({QStringLiteral("warning"), title, text, QMessageBox::Ok, QMessageBox::NoButton, {}});
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton information(QWidget *, const QString &title, const QString &text) override
    {
        requests.append({QStringLiteral("information"), title, text, QMessageBox::Ok, QMessageBox::NoButton, {}});
        if (onInformation)
            onInformation(requests.last());
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton question(QWidget *, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override
    {
        requests.append({QStringLiteral("question"), title, text, buttons, defaultButton, {}});
        return answers.isEmpty() ? QMessageBox::Cancel : answers.dequeue();
    }
    // Recorded as a question with the buttons Save and Cancel; Save stands for "Save Anyway".
    QMessageBox::StandardButton save_anyway_question(QWidget *, const QString &title,
                                                     const QString &text) override
    {
        requests.append({QStringLiteral("question"), title, text, QMessageBox::Save | QMessageBox::Cancel,
                         QMessageBox::Cancel, {}});
        return answers.isEmpty() ? QMessageBox::Cancel : answers.dequeue();
    }
    // Recorded as a question with the buttons Save (Overwrite), Reset (Reload) and Cancel.
    QMessageBox::StandardButton overwrite_reload_question(QWidget *, const QString &title,
                                                          const QString &text) override
    {
        requests.append({QStringLiteral("question"), title, text,
                         QMessageBox::Save | QMessageBox::Reset | QMessageBox::Cancel, QMessageBox::Cancel, {}});
        return answers.isEmpty() ? QMessageBox::Cancel : answers.dequeue();
    }
    // Recorded as kind "backup"; the request's filter holds the action button's text, and
    // Yes stands for it.
    QMessageBox::StandardButton backup_copy_question(QWidget *, const QString &title, const QString &text,
                                                     const QString &action) override
    {
        requests.append({QStringLiteral("backup"), title, text, QMessageBox::Yes | QMessageBox::Cancel,
                         QMessageBox::Cancel, action});
        return answers.isEmpty() ? QMessageBox::Cancel : answers.dequeue();
    }
    // Recorded as kind "recovery" with the list in informative; Yes stands for Recover,
    // Discard for Discard, Cancel (also with nothing planned) for Later.
    QMessageBox::StandardButton recovery_question(QWidget *, const QString &title, const QString &text,
                                                  const QString &details) override
    {
        requests.append({QStringLiteral("recovery"), title, text,
                         QMessageBox::Yes | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel, {},
                         details});
        if (onRecovery)
            onRecovery(requests.last());
        return answers.isEmpty() ? QMessageBox::Cancel : answers.dequeue();
    }
    void about(QWidget *, const QString &title, const QString &text) override
    {
        requests.append({QStringLiteral("about"), title, text, QMessageBox::Ok, QMessageBox::NoButton, {}});
    }
    QMessageBox::StandardButton message_box(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                            const QString &text, const QString &informativeText,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) override
    {
        requests.append({QStringLiteral("box"), title, text, buttons, defaultButton, {}, informativeText,
                         icon, parent});
        return answers.isEmpty() ? QMessageBox::Cancel : answers.dequeue();
    }
    QStringList getOpenFileNames(QWidget *, const QString &caption, const QString &dir,
                                 const QString &filter) override
    {
        requests.append({QStringLiteral("open"), caption, dir, {}, QMessageBox::NoButton, filter});
        return openAnswers.isEmpty() ? QStringList() : openAnswers.dequeue();
    }
    QString getOpenFileName(QWidget *, const QString &caption, const QString &dir,
                            const QString &filter) override
    {
        requests.append({QStringLiteral("open1"), caption, dir, {}, QMessageBox::NoButton, filter});
        return openAnswers.isEmpty() ? QString() : openAnswers.dequeue().value(0);
    }
    QString getSaveFileName(QWidget *, const QString &caption, const QString &dir,
                            const QString &filter) override
    {
        requests.append({QStringLiteral("save"), caption, dir, {}, QMessageBox::NoButton, filter});
        return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
    }
    QString getText(QWidget *, const QString &title, const QString &label, const QString &,
                    bool *ok) override
    {
        requests.append({QStringLiteral("text"), title, label, {}, QMessageBox::NoButton, {}});
        const QVariant answer = textAnswers.isEmpty() ? QVariant() : textAnswers.dequeue();
        *ok = !answer.isNull();
        return answer.toString();
    }
    QString getItem(QWidget *, const QString &title, const QString &label, const QStringList &,
                    int, bool *ok) override
    {
        requests.append({QStringLiteral("item"), title, label, {}, QMessageBox::NoButton, {}});
        const QVariant answer = textAnswers.isEmpty() ? QVariant() : textAnswers.dequeue();
        *ok = !answer.isNull();
        return answer.toString();
    }
    QFont getFont(bool *ok, const QFont &initial, QWidget *, const QString &title) override
    {
        requests.append({QStringLiteral("font"), title, {}, {}, QMessageBox::NoButton, {}});
        *ok = !fontAnswers.isEmpty();
        return *ok ? fontAnswers.dequeue() : initial;
    }
    bool print_dialog(QPrinter *printer, QWidget *) override
    {
        requests.append({QStringLiteral("print"), {}, {}, {}, QMessageBox::NoButton, {}});
        return printAnswer ? printAnswer(printer) : false;
    }
    int exec_garbled_preview(GarbledPreviewDialog *dialog) override
    {
        requests.append({QStringLiteral("preview"), dialog->windowTitle(), {}, {}, QMessageBox::NoButton, {}});
        return previewScripts.isEmpty() ? 0 : previewScripts.dequeue()(dialog);
    }
    int exec_encoding_diagnostics(EncodingDiagnosticsDialog *dialog) override
    {
        requests.append({QStringLiteral("diagnostics"), dialog->windowTitle(), {}, {}, QMessageBox::NoButton, {}});
        return diagnosticsScripts.isEmpty() ? 0 : diagnosticsScripts.dequeue()(dialog);
    }
    int exec_dialog(QDialog *dialog) override
    {
        requests.append({QStringLiteral("dialog"), {}, {}, {}, QMessageBox::NoButton, {}});
        if (!dialogScripts.isEmpty())
            return dialogScripts.dequeue()(dialog);
        return dialog_handler ? dialog_handler(dialog) : 0;
    }
    // The request's text lists the menu's entries, separated by "|".
    QAction *exec_menu(QMenu *menu, const QPoint &) override
    {
        QStringList entries;
        for (QAction *action : menu->actions())
            entries << action->text();
        requests.append({QStringLiteral("menu"), {}, entries.join(QLatin1Char('|')), {},
                         QMessageBox::NoButton, {}});
        const QString choice = menuAnswers.isEmpty() ? QString() : menuAnswers.dequeue();
        for (QAction *action : menu->actions()) {
            if (!choice.isEmpty() && action->text() == choice) {
                action->trigger();
                return action;
            }
        }
        return nullptr;
    }
};
