#pragma once

#include "text/textcodec.h"

// UTF-8 as the Unicode Standard defines it. Ill-formed input is replaced by maximal
// subparts: each byte that cannot start a sequence, and each started sequence cut
// short by a byte that cannot continue it, becomes one U+FFFD.
class Utf8Codec
{
public:
    static DecodeResult decode(QByteArrayView bytes, DecodeMode mode);
    static bool is_valid(QByteArrayView bytes);
    static void encode(QStringView text, QByteArray &out);

    struct Step
    {
        int length = 1;         // bytes of the sequence, or of the maximal ill-formed subpart
        char32_t code_point = 0; // valid only when reason is null
        const char *reason = nullptr;
    };
    // Reads the sequence that starts with the non-ASCII byte at p (avail > 0 bytes).
    static Step step(const uchar *p, qsizetype avail);
};
