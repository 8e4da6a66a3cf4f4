/*
 * Converts between UTF-32 bytes of either byte order and UTF-16 text, one four-byte unit at a
 * time. Decoding and validation read units and test code points through the same two helpers, so
 * both reject the same units. A strict decode stops at the first error and reports its byte
 * offset; otherwise one U+FFFD stands for each bad unit and for an incomplete tail.
 */
#include "text/utf32codec.h"

#include "text/decodebuffer.h"
#include "text/encodebuffer.h"

namespace {

char32_t read_unit(const uchar *p, bool bigEndian)
{
    // Cast before shifting: a uchar promotes to int, where a byte of 0x80 or more shifted by 24
    // reaches the sign bit.
    if (bigEndian)
        return (char32_t(p[0]) << 24) | (char32_t(p[1]) << 16) | (char32_t(p[2]) << 8) | p[3];
    return (char32_t(p[3]) << 24) | (char32_t(p[2]) << 16) | (char32_t(p[1]) << 8) | p[0];
}

uchar *write_unit(uchar *dst, char32_t cp, bool bigEndian)
{
    for (int k = 0; k < 4; ++k)
        dst[k] = uchar(cp >> (bigEndian ? 24 - 8 * k : 8 * k));
    return dst + 4;
}

const char *invalid_reason(char32_t cp)
{
    if (cp > 0x10FFFF)
        return "code point not in range(0x110000)";
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return "code point in surrogate code point range(0xd800, 0xe000)";
    return nullptr;
}

} // namespace

DecodeResult Utf32Codec::decode(QByteArrayView bytes, bool bigEndian, DecodeMode mode)
{
    const uchar *const src = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype units = bytes.size() / 4;
    const bool tail = bytes.size() % 4 != 0;
    // A code point above FFFF takes two UTF-16 units and a tail takes one U+FFFD: 9 bytes are 2
    // units and a tail, so room for 5.
    DecodeBuffer buffer(2 * units + (tail ? 1 : 0));
    char16_t *dst = buffer.begin();
    for (qsizetype i = 0; i < units; ++i) {
        const char32_t cp = read_unit(src + 4 * i, bigEndian);
        if (const char *reason = invalid_reason(cp)) {
            if (mode == DecodeMode::Strict)
                return DecodeBuffer::failure(4 * i, reason);
            *dst++ = u'\uFFFD';
            ++buffer.replacements;
        } else {
            dst = DecodeBuffer::append_code_point(dst, cp);
        }
    }
    if (tail) {
        if (mode == DecodeMode::Strict)
            return DecodeBuffer::failure(4 * units, "truncated data");
        *dst++ = u'\uFFFD';
        ++buffer.replacements;
    }
    return buffer.finish(dst);
}

bool Utf32Codec::is_valid(QByteArrayView bytes, bool bigEndian)
{
    // The loop below relies on this: it reads four bytes at every step.
    if (bytes.size() % 4 != 0)
        return false;
    const uchar *const src = reinterpret_cast<const uchar *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); i += 4) {
        if (invalid_reason(read_unit(src + i, bigEndian)))
            return false;
    }
    return true;
}

void Utf32Codec::encode(QStringView text, bool bigEndian, QByteArray &out)
{
    EncodeBuffer buffer(out, 4 * text.size());
    uchar *dst = buffer.begin();
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    while (src < end) {
        const char16_t u = *src++;
        char32_t cp = u;
        // Consumes the low half as well, so D83D DE00 is written as the one unit 1F600. A high
        // surrogate that ends the text fails src < end and becomes "?".
        if (QChar::isHighSurrogate(u) && src < end && QChar::isLowSurrogate(*src))
            cp = QChar::surrogateToUcs4(u, *src++);
        else if (QChar::isSurrogate(u))
            cp = U'?';
        dst = write_unit(dst, cp, bigEndian);
    }
    buffer.finish(dst);
}
