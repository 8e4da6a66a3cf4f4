// The codecs are written here rather than taken from QStringDecoder/QStringEncoder:
// Qt's converters do not report where strict decoding failed, replace UTF-8 by
// their own rule rather than by maximal subparts, have no Windows-1252 without ICU,
// and write "?" per UTF-16 unit rather than per code point. Each decoder allocates
// its QString once and copies runs of plain characters (ASCII bytes, units that are
// not surrogates) in bulk with SSE2, so decoding costs about what the allocation of
// the result does; is_valid() runs the same loops without writing.
#include "text/textcodec.h"

#include "text/singlebytecodec.h"
#include "text/utf16codec.h"
#include "text/utf32codec.h"
#include "text/utf8codec.h"
#include "text/simdtext.h"

namespace {

using Kind = TextCodec::Kind;

constexpr std::pair<Kind, const char16_t *> codecTable[] = {
    {Kind::Utf8, u"utf-8"},       {Kind::Utf8Sig, u"utf-8-sig"}, {Kind::Utf16, u"utf-16"},
    {Kind::Utf16Le, u"utf-16-le"}, {Kind::Utf16Be, u"utf-16-be"}, {Kind::Utf32, u"utf-32"},
    {Kind::Utf32Le, u"utf-32-le"}, {Kind::Utf32Be, u"utf-32-be"}, {Kind::Ascii, u"ascii"},
    {Kind::Latin1, u"latin-1"},    {Kind::Cp1252, u"cp1252"},     {Kind::Iso88591, u"iso-8859-1"},
};

bool starts_with(QByteArrayView bytes, const char *mark, qsizetype length)
{
    return bytes.size() >= length && QByteArrayView(bytes.data(), length) == QByteArrayView(mark, length);
}

SingleByteCodec::Table single_byte_table(Kind kind)
{
    if (kind == Kind::Ascii)
        return SingleByteCodec::Table::Ascii;
    if (kind == Kind::Cp1252)
        return SingleByteCodec::Table::Cp1252;
    return SingleByteCodec::Table::Latin1;
}

bool is_utf16(Kind kind)
{
    return kind == Kind::Utf16 || kind == Kind::Utf16Le || kind == Kind::Utf16Be;
}

bool is_utf32(Kind kind)
{
    return kind == Kind::Utf32 || kind == Kind::Utf32Le || kind == Kind::Utf32Be;
}

} // namespace

const QStringList &TextCodec::names()
{
    static const QStringList list = [] {
        QStringList result;
        for (const auto &entry : codecTable)
            result.append(QString::fromUtf16(entry.second));
        return result;
    }();
    return list;
}

bool TextCodec::is_known(QStringView name)
{
    return for_name(name).has_value();
}

std::optional<TextCodec> TextCodec::for_name(QStringView name)
{
    for (const auto &entry : codecTable) {
        if (name == QStringView(entry.second))
            return TextCodec(entry.first);
    }
    return std::nullopt;
}

QString TextCodec::upper_name(QStringView name)
{
    QString result = name.toString();
    for (QChar &c : result) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

QString TextCodec::name() const
{
    return QString::fromUtf16(codecTable[int(m_kind)].second);
}

QByteArray TextCodec::byte_order_mark() const
{
    switch (m_kind) {
    case Kind::Utf8Sig:
        return QByteArray::fromRawData("\xEF\xBB\xBF", 3);
    case Kind::Utf16:
        return QByteArray::fromRawData("\xFF\xFE", 2);
    case Kind::Utf32:
        return QByteArray::fromRawData("\xFF\xFE\x00\x00", 4);
    default:
        return {};
    }
}

// The length of the byte-order mark that this codec drops from the start of bytes,
// and the byte order that the mark (or its absence) selects.
qsizetype TextCodec::mark_length(QByteArrayView bytes, bool *bigEndian) const
{
    *bigEndian = m_kind == Kind::Utf16Be || m_kind == Kind::Utf32Be;
    switch (m_kind) {
    case Kind::Utf8Sig:
        return starts_with(bytes, "\xEF\xBB\xBF", 3) ? 3 : 0;
    case Kind::Utf16:
        *bigEndian = starts_with(bytes, "\xFE\xFF", 2);
        return *bigEndian || starts_with(bytes, "\xFF\xFE", 2) ? 2 : 0;
    case Kind::Utf32:
        *bigEndian = starts_with(bytes, "\x00\x00\xFE\xFF", 4);
        return *bigEndian || starts_with(bytes, "\xFF\xFE\x00\x00", 4) ? 4 : 0;
    default:
        return 0;
    }
}

DecodeResult TextCodec::decode(QByteArrayView bytes, DecodeMode mode) const
{
    bool bigEndian = false;
    const qsizetype skip = mark_length(bytes, &bigEndian);
    DecodeResult result = decode_body(bytes.sliced(skip), bigEndian, mode);
    if (!result.ok) {
        result.error_offset += skip;
        result.error = failure_message(bytes, result.error_offset, result.error);
    }
    return result;
}

DecodeResult TextCodec::decode_body(QByteArrayView body, bool bigEndian, DecodeMode mode) const
{
    if (m_kind == Kind::Utf8 || m_kind == Kind::Utf8Sig)
        return Utf8Codec::decode(body, mode);
    if (is_utf16(m_kind))
        return Utf16Codec::decode(body, bigEndian, mode);
    if (is_utf32(m_kind))
        return Utf32Codec::decode(body, bigEndian, mode);
    return SingleByteCodec::decode(body, single_byte_table(m_kind), mode);
}

bool TextCodec::is_valid(QByteArrayView bytes) const
{
    bool bigEndian = false;
    const qsizetype skip = mark_length(bytes, &bigEndian);
    return is_valid_body(bytes.sliced(skip), bigEndian);
}

bool TextCodec::is_valid_body(QByteArrayView body, bool bigEndian) const
{
    if (m_kind == Kind::Utf8 || m_kind == Kind::Utf8Sig)
        return Utf8Codec::is_valid(body);
    if (is_utf16(m_kind))
        return Utf16Codec::is_valid(body, bigEndian);
    if (is_utf32(m_kind))
        return Utf32Codec::is_valid(body, bigEndian);
    return SingleByteCodec::is_valid(body, single_byte_table(m_kind));
}

QByteArray TextCodec::encode(QStringView text) const
{
    QByteArray out;
    encode_body(text, out);
    return out;
}

QByteArray TextCodec::encode_with_mark(QStringView text) const
{
    QByteArray out = byte_order_mark();
    encode_body(text, out);
    return out;
}

void TextCodec::encode_body(QStringView text, QByteArray &out) const
{
    // Every codec without a suffix writes little-endian after its mark.
    const bool bigEndian = m_kind == Kind::Utf16Be || m_kind == Kind::Utf32Be;
    if (m_kind == Kind::Utf8 || m_kind == Kind::Utf8Sig)
        Utf8Codec::encode(text, out);
    else if (is_utf16(m_kind))
        Utf16Codec::encode(text, bigEndian, out);
    else if (is_utf32(m_kind))
        Utf32Codec::encode(text, bigEndian, out);
    else
        SingleByteCodec::encode(text, single_byte_table(m_kind), out);
}

Unencodable TextCodec::unencodable(QStringView text) const
{
    // The Unicode codecs write every code point; only an unpaired surrogate becomes "?".
    const bool unicode = !(m_kind == Kind::Ascii || m_kind == Kind::Latin1 || m_kind == Kind::Iso88591
                           || m_kind == Kind::Cp1252);
    const SingleByteCodec::Table table = unicode ? SingleByteCodec::Table::Latin1 : single_byte_table(m_kind);
    Unencodable found;
    const char16_t *const begin = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Runs that every codec writes as they are (ASCII, or any non-surrogate for
        // the Unicode codecs) are skipped in bulk.
        if (unicode) {
            i += SimdText::non_surrogate_length(begin + i, n - i);
        } else {
            while (i < n && begin[i] < 0x80)
                ++i;
        }
        if (i == n)
            break;
        const qsizetype at = i;
        char32_t cp = begin[i++];
        const bool paired = QChar::isHighSurrogate(char16_t(cp)) && i < n && QChar::isLowSurrogate(begin[i]);
        if (paired)
            cp = QChar::surrogateToUcs4(char16_t(cp), begin[i++]);
        const bool lone = QChar::isSurrogate(cp);
        const bool writable = unicode ? !lone : !lone && SingleByteCodec::can_encode(cp, table);
        if (writable)
            continue;
        if (found.count++ == 0) {
            found.first_index = at;
            found.first = cp;
        }
    }
    return found;
}

QString TextCodec::failure_message(QByteArrayView bytes, qsizetype offset, const QString &reason) const
{
    return QStringLiteral("'%1' codec can't decode byte 0x%2 in position %3: %4")
        .arg(name())
        .arg(uint(uchar(bytes.at(offset))), 2, 16, QLatin1Char('0'))
        .arg(offset)
        .arg(reason);
}
