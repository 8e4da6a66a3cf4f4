#include "window/editormain.h"
#include "window/prompter.h"

#include "text/backupcopy.h"

#include <QFileInfo>
#include <QLocale>

void EditorMain::_offer_backup_copies(const QString &path)
{
    // A save that rewrites a file in place keeps a copy of the original beside it until
    // the new content is on disk; a copy still there was left by a save that was killed
    // or lost its power, and the file may hold part old, part new text.
    const QString name = QFileInfo(path).fileName();
    for (const BackupCopy &copy : BackupCopy::find_beside(path)) {
        const QString copyName = QFileInfo(copy.path).fileName();
        const QString when = QLocale().toString(copy.written, QLocale::ShortFormat);
        const QString text =
            copy.matches_file
                ? QStringLiteral("%1 has a copy of its earlier content beside it (%2, from %3), left by a save "
                                 "that did not finish. The file is complete: it equals the copy.\n\nRemove the copy?")
                      .arg(name, copyName, when)
                : QStringLiteral("%1 has a copy of its earlier content beside it (%2, from %3), left by a save "
                                 "that did not finish. The file may be incomplete.\n\nRestore the file from the copy?")
                      .arg(name, copyName, when);
        const QString action = copy.matches_file ? QStringLiteral("Remove Copy") : QStringLiteral("Restore");
        if (prompter().backup_copy_question(this, QStringLiteral("Unfinished Save"), text, action) != QMessageBox::Yes)
            continue;
        QString error;
        const bool done = copy.matches_file ? BackupCopy::remove(copy.path, &error)
                                            : BackupCopy::restore(path, copy.path, &error);
        if (!done)
            prompter().critical(this, QStringLiteral("Open Error"), error);
    }
}
