#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

enum class DecodeMode { Strict, Replace };

struct DecodeResult
{
    QString text;                // the decoded text (empty when !ok)
    bool ok = true;              // false only for Strict decoding that met ill-formed input
    qsizetype error_offset = -1; // byte offset of the first bad byte when !ok
    QString error;               // a readable description of the failure
    qsizetype replacements = 0;  // U+FFFD put in for ill-formed stretches (Replace mode)
};

// The characters of a text that a codec cannot write and would write as "?".
struct Unencodable
{
    qsizetype count = 0;         // in code points; an unpaired surrogate counts as one
    qsizetype first_index = -1;  // index of the first one in the text's UTF-16 units
    char32_t first = 0;          // the first one's code point (an unpaired surrogate as itself)
    bool operator==(const Unencodable &) const = default;
};

// One of the twelve codecs a document can be read and written in. Decoding is
// whole-input: a truncated final sequence is an error, never held back.
class TextCodec
{
public:
    enum class Kind { Utf8, Utf8Sig, Utf16, Utf16Le, Utf16Be, Utf32, Utf32Le, Utf32Be, Ascii, Latin1, Cp1252, Iso88591 };

    static const QStringList &names();
    static bool is_known(QStringView name);
    static std::optional<TextCodec> for_name(QStringView name);
    static QString upper_name(QStringView name);

    QString name() const;
    Kind kind() const { return m_kind; }
    QByteArray byte_order_mark() const;
    DecodeResult decode(QByteArrayView bytes, DecodeMode mode) const;
    bool is_valid(QByteArrayView bytes) const;
    // Encodes with replacement: "?" per code point the codec cannot represent, also
    // per unpaired surrogate. The byte-order mark is not written.
    QByteArray encode(QStringView text) const;
    // byte_order_mark() followed by encode(text), built in one buffer.
    QByteArray encode_with_mark(QStringView text) const;
    // What encode() would replace with "?".
    Unencodable unencodable(QStringView text) const;

private:
    explicit TextCodec(Kind kind) : m_kind(kind) {}

    qsizetype mark_length(QByteArrayView bytes, bool *bigEndian) const;
    DecodeResult decode_body(QByteArrayView body, bool bigEndian, DecodeMode mode) const;
    bool is_valid_body(QByteArrayView body, bool bigEndian) const;
    void encode_body(QStringView text, QByteArray &out) const;
    QString failure_message(QByteArrayView bytes, qsizetype offset, const QString &reason) const;

    Kind m_kind;
};
