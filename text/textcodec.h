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
    qsizetype errorOffset = -1;  // byte offset of the first bad byte when !ok
    QString error;               // a readable description of the failure
    qsizetype replacements = 0;  // U+FFFD put in for ill-formed stretches (Replace mode)
};

// The characters of a text that a codec cannot write and would write as "?".
struct Unencodable
{
    qsizetype count = 0;         // in code points; an unpaired surrogate counts as one
    qsizetype firstIndex = -1;   // index of the first one in the text's UTF-16 units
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
    static bool isKnown(QStringView name);
    static std::optional<TextCodec> forName(QStringView name);
    static QString upperName(QStringView name);

    QString name() const;
    Kind kind() const { return m_kind; }
    QByteArray byteOrderMark() const;
    DecodeResult decode(QByteArrayView bytes, DecodeMode mode) const;
    bool isValid(QByteArrayView bytes) const;
    // Encodes with replacement: "?" per code point the codec cannot represent, also
    // per unpaired surrogate. The byte-order mark is not written.
    QByteArray encode(QStringView text) const;
    // byteOrderMark() followed by encode(text), built in one buffer.
    QByteArray encodeWithMark(QStringView text) const;
    // What encode() would replace with "?".
    Unencodable unencodable(QStringView text) const;

private:
    explicit TextCodec(Kind kind) : m_kind(kind) {}

    qsizetype markLength(QByteArrayView bytes, bool *bigEndian) const;
    DecodeResult decodeBody(QByteArrayView body, bool bigEndian, DecodeMode mode) const;
    bool isValidBody(QByteArrayView body, bool bigEndian) const;
    void encodeBody(QStringView text, QByteArray &out) const;
    QString failureMessage(QByteArrayView bytes, qsizetype offset, const QString &reason) const;

    Kind m_kind;
};
