#pragma once

#include "text/textcodec.h"

// UTF-16 of one byte order, without byte-order mark handling (TextCodec strips the
// mark for "utf-16"). Each unpaired surrogate unit and an odd last byte are errors.
class Utf16Codec
{
public:
    static DecodeResult decode(QByteArrayView bytes, bool bigEndian, DecodeMode mode);
    static bool is_valid(QByteArrayView bytes, bool bigEndian);
    static void encode(QStringView text, bool bigEndian, QByteArray &out);
};
