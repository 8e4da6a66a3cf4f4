#pragma once

#include <QString>

// Where the file dialogs may start. A folder of a kernel pseudo file system (/proc, /sys,
// /dev) is never one: the dialog lists it and looks at its entries, and some of them
// never end or block when read, which freezes the dialog and, once the folder is stored
// as the last one used, every later launch.
class DialogFolder {
public:
    // Whether path lies under /proc, /sys or /dev, as written or with its links resolved.
    static bool is_pseudo_file_system(const QString &path);
    // folder when it names an existing folder outside the pseudo file systems, else empty.
    static QString usable_folder(const QString &folder);
    // The start a dialog is given for start (a folder, or a file path when namesFile):
    // start itself when it is absolute and outside the pseudo file systems; else the
    // fallback folder, with start's file name added when it names a file. An empty start
    // gives the fallback, so the dialog never falls back on a stored folder of its own.
    static QString safe_start(const QString &start, bool namesFile, const QString &fallback);
    // The folder a dialog starts in when it is given none: the working folder, or the
    // home folder when that is a pseudo one.
    static QString fallback_folder();
};
