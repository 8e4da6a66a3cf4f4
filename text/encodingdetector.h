#pragma once

#include <QByteArrayView>
#include <QString>

// Chooses the codec of a file on opening: a byte-order mark decides; otherwise the
// first of the trial codecs under which the whole content decodes strictly.
class EncodingDetector
{
public:
    static QString detect(QByteArrayView bytes);
    // An unreadable file gives fallback.
    static QString detect_file(const QString &path, const QString &fallback);
};
