#pragma once

#include "text/textcodec.h"

// UTF-32 of one byte order, without byte-order mark handling. Each four-byte unit
// that is a surrogate or above 10FFFF is an error, and so is an incomplete last unit.
class Utf32Codec
{
public:
    static DecodeResult decode(QByteArrayView bytes, bool bigEndian, DecodeMode mode);
    static bool is_valid(QByteArrayView bytes, bool bigEndian);
    static void encode(QStringView text, bool bigEndian, QByteArray &out);
};
