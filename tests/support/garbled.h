#pragma once

#include "text/textcodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text as a program makes it that reads UTF-8 as an 8-bit codec, once per layer,
// innermost first; the five undefined bytes of Windows-1252 pass through as C1
// controls. The file is then the last text saved as UTF-8.
inline QByteArray garbled(const QString &text, const QStringList &innermostFirst)
{
    const TextCodec utf8 = *TextCodec::for_name(u"utf-8");
    QString now = text;
    for (const QString &layer : innermostFirst) {
        const TextCodec codec = *TextCodec::for_name(layer);
        QString next;
        for (const char byte : utf8.encode(now)) {
            const DecodeResult read = codec.decode(QByteArray(1, byte), DecodeMode::Strict);
            next += read.ok ? read.text : QString(QChar(uchar(byte)));
        }
        now = next;
    }
    return utf8.encode(now);
}

