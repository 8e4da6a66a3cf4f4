#pragma once

#include <QFileIconProvider>

// Icons and type names for the file dialogs taken from a file's name and kind alone.
// Qt's own provider asks the MIME database, which reads the first bytes of a file whose
// name does not settle its type; in /proc and /dev such a read can block for good, and
// the dialog, which waits for its icon thread when it closes, freezes with it.
class PlainFileIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;
};
