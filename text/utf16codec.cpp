#include "text/utf16codec.h"

#include "text/decodebuffer.h"
#include "text/encodebuffer.h"
#include "text/simdtext.h"

#include <algorithm>

namespace {

char16_t read_unit(const uchar *p, bool bigEndian)
{
    return bigEndian ? char16_t((p[0] << 8) | p[1]) : char16_t(p[0] | (p[1] << 8));
}

uchar *write_unit(uchar *dst, char16_t u, bool bigEndian)
{
    dst[0] = uchar(bigEndian ? u >> 8 : u);
    dst[1] = uchar(bigEndian ? u : u >> 8);
    return dst + 2;
}

// The surrogate unit at index i of units: true when it is a high surrogate that the
// next unit completes; otherwise reason says why it is unpaired.
bool pairs_at(const uchar *src, qsizetype i, qsizetype units, bool bigEndian, const char **reason)
{
    const char16_t u = read_unit(src + 2 * i, bigEndian);
    if (QChar::isLowSurrogate(u)) {
        *reason = "illegal encoding";
        return false;
    }
    if (i + 1 >= units) {
        *reason = "unexpected end of data";
        return false;
    }
    if (!QChar::isLowSurrogate(read_unit(src + 2 * i + 2, bigEndian))) {
        *reason = "illegal UTF-16 surrogate";
        return false;
    }
    return true;
}

} // namespace

DecodeResult Utf16Codec::decode(QByteArrayView bytes, bool bigEndian, DecodeMode mode)
{
    const uchar *const src = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype units = bytes.size() / 2;
    // One output unit per input unit, one more for an odd last byte.
    DecodeBuffer buffer(units + (bytes.size() & 1));
    char16_t *const dst = buffer.begin();
    qsizetype i = 0;
    while (i < units) {
        // A pair at the end of a slice runs one unit into the next; the slices need
        // not meet exactly.
        const qsizetype sliceEnd = i + std::min(units - i, DecodeBuffer::slice_units);
        buffer.prepare(dst + i, sliceEnd - i);
        while (i < sliceEnd) {
            i += SimdText::copy_utf16(src + 2 * i, sliceEnd - i, bigEndian, dst + i);
            if (i == sliceEnd)
                break;
            const char *reason = nullptr;
            if (pairs_at(src, i, units, bigEndian, &reason)) {
                dst[i] = read_unit(src + 2 * i, bigEndian);
                dst[i + 1] = read_unit(src + 2 * i + 2, bigEndian);
                i += 2;
                continue;
            }
            if (mode == DecodeMode::Strict)
                return DecodeBuffer::failure(2 * i, reason);
            dst[i++] = u'\uFFFD';
            ++buffer.replacements;
        }
    }
    if (bytes.size() & 1) {
        if (mode == DecodeMode::Strict)
            return DecodeBuffer::failure(bytes.size() - 1, "truncated data");
        dst[i++] = u'\uFFFD';
        ++buffer.replacements;
    }
    return buffer.finish(dst + i);
}

bool Utf16Codec::is_valid(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.size() & 1)
        return false;
    const uchar *const src = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype units = bytes.size() / 2;
    qsizetype i = 0;
    while (i < units) {
        i += SimdText::utf16_length(src + 2 * i, units - i, bigEndian);
        if (i == units)
            break;
        const char *reason = nullptr;
        if (!pairs_at(src, i, units, bigEndian, &reason))
            return false;
        i += 2;
    }
    return true;
}

void Utf16Codec::encode(QStringView text, bool bigEndian, QByteArray &out)
{
    // Two bytes per unit: an unpaired surrogate becomes "?", one unit as well.
    EncodeBuffer buffer(out, 2 * text.size());
    uchar *const dst = buffer.begin();
    const char16_t *const src = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        i += SimdText::store_utf16(src + i, n - i, bigEndian, dst + 2 * i);
        if (i == n)
            break;
        if (QChar::isHighSurrogate(src[i]) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) {
            write_unit(dst + 2 * i, src[i], bigEndian);
            write_unit(dst + 2 * i + 2, src[i + 1], bigEndian);
            i += 2;
        } else {
            write_unit(dst + 2 * i, u'?', bigEndian);
            ++i;
        }
    }
    buffer.finish(dst + 2 * n);
}
