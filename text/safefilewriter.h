#pragma once

#include <QByteArrayView>
#include <QString>

struct WriteResult {
    bool ok = false;
    QString error;   // readable description of the failure, with the system's reason
};

// Replaces a file's whole content so that a failure at any point leaves the old file
// exactly as it was: the bytes go to a temporary file beside the target, which then
// takes the target's place in one rename. The target's permissions are kept, a symbolic
// link keeps pointing where it did (its target is what gets replaced), and a missing
// file is created.
class SafeFileWriter {
public:
    static WriteResult write(const QString &path, QByteArrayView bytes);
};
