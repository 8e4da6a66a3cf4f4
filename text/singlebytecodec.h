#pragma once

#include "text/textcodec.h"

// The codecs of one byte per character: ASCII, Latin-1 (also named ISO-8859-1) and
// Windows-1252.
class SingleByteCodec
{
public:
    enum class Table { Ascii, Latin1, Cp1252 };

    static DecodeResult decode(QByteArrayView bytes, Table table, DecodeMode mode);
    static bool is_valid(QByteArrayView bytes, Table table);
    static void encode(QStringView text, Table table, QByteArray &out);
    static bool can_encode(char32_t code_point, Table table);
};
