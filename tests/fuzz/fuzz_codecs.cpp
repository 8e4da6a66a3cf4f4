// Decodes arbitrary bytes with every codec, both ways, encodes the results and cleans
// them, and aborts when an invariant of the codecs or the cleaning rules breaks.
// Build and run: see CMakeLists.txt in this directory.
#include "text/textcleaner.h"
#include "text/textcodec.h"
#include "text/textfile.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Ends the process through abort(), which the fuzzer records as a crash and so keeps the input
// that caused it. The codec's name goes into the message because the same check runs for many
// codecs on one input.
void require(bool condition, const char *what, const QString &codec)
{
    if (condition)
        return;
    std::fprintf(stderr, "invariant broken: %s (%s)\n", what, qPrintable(codec));
    std::abort();
}

bool isWellFormed(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair is stepped over as a whole: D83D DE00 passes, while DE00 alone, or D83D as the
        // last unit, falls through to the surrogate test and fails. The bound has to be tested
        // before at(i + 1).
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

// The text with every unpaired surrogate as "?", as the UTF encoders write it.
QString withSurrogatesReplaced(const QString &text)
{
    // Works on a copy and swaps one unit for one unit, so the size and the indexes still ahead
    // stay valid.
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i).isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (out.at(i).isSurrogate())
            out[i] = u'?';
    }
    return out;
}

// Codecs for which checkDecoding demands the exact input bytes back after a strict decode; for a
// name not listed here that comparison is skipped.
bool roundTripsBytes(const QString &name)
{
    return name == "utf-8" || name == "utf-16-le" || name == "utf-16-be" || name == "utf-32-le"
           || name == "utf-32-be" || name == "latin-1" || name == "iso-8859-1" || name == "cp1252"
           || name == "ascii";
}

void checkCleaning(const QString &text, const QString &name)
{
    const QString normalized = TextCleaner::normalize_line_endings(text);
    require(!normalized.contains(u'\r'), "no CR survives normalising", name);
    require(TextCleaner::normalize_line_endings(normalized) == normalized, "normalising is idempotent", name);
    const QString aggressive = TextCleaner::clean_aggressive(text);
    require(!aggressive.contains(u'\r'), "no CR survives the aggressive clean", name);
    require(TextCleaner::clean_aggressive(aggressive) == aggressive, "aggressive clean is idempotent", name);
    require(TextCleaner::convert_line_breaks(normalized) == normalized, "normalised text has LF breaks only", name);
}

void checkDecoding(const TextCodec &codec, QByteArrayView bytes)
{
    const QString name = codec.name();
    const DecodeResult lenient = codec.decode(bytes, DecodeMode::Replace);
    require(lenient.ok, "replacement never fails", name);
    require(isWellFormed(lenient.text), "decoded text is well-formed UTF-16", name);
    const DecodeResult strict = codec.decode(bytes, DecodeMode::Strict);
    // Ties the two entry points together: is_valid must accept exactly the inputs that a strict
    // decode accepts.
    require(strict.ok == codec.is_valid(bytes), "strict ok equals is_valid", name);
    if (strict.ok) {
        require(strict.text == lenient.text, "valid input decodes alike in both modes", name);
        if (roundTripsBytes(name))
            require(codec.encode(strict.text) == bytes, "a strict success re-encodes to the same bytes", name);
    } else {
        // The range is half open, so empty input has no allowed offset and must therefore decode
        // strictly.
        require(strict.error_offset >= 0 && strict.error_offset < bytes.size(), "error offset inside the input", name);
        require(strict.text.isEmpty(), "failed decoding gives no text", name);
    }
    const TextResult read = TextFile::decode(bytes, name, DecodeMode::Replace);
    require(read.ok && !read.text.contains(u'\r'), "reading as text leaves no CR", name);
    require(strict.ok == (lenient.replacements == 0),
            "replacements are counted exactly when strict decoding fails", name);
    // At most, not equal: the input may hold a genuine U+FFFD. The UTF-8 bytes EF BF BD decode to
    // one with no replacement counted.
    require(lenient.replacements <= lenient.text.count(QChar(0xFFFD)), "each replacement is a U+FFFD", name);
    const TextResult editing = TextFile::decode_for_editing(bytes, name);
    require(editing.ok && editing.text == TextCleaner::normalize_line_endings(read.text),
            "reading for editing gives the normalised text", name);
    const CleanCounts &c = editing.report.cleaned;
    // Sizes are in UTF-16 units, so each counted character must account for one unit: 2 controls,
    // 1 NUL and a dropped mark make the text 4 shorter.
    const qsizetype removed = c.controls + c.nuls + c.zero_width + (editing.report.mark_dropped ? 1 : 0);
    require(read.text.size() - editing.text.size() == removed, "the counts add up to what the clean removed", name);
    // Takes the codec's raw output, not read.text, whose CRs are already gone and would leave the
    // line ending rules little to do.
    checkCleaning(lenient.text, name);
}

// The input taken as UTF-16 units, lone surrogates included: every UTF codec encodes
// it and decodes it back strictly, with the unpaired surrogates as "?".
void checkEncoding(QByteArrayView bytes)
{
    // Units are taken in the machine's byte order and an odd last byte is dropped: 5 bytes give 2
    // units, 1 byte gives an empty text.
    const QString text(reinterpret_cast<const QChar *>(bytes.data()), bytes.size() / 2);
    const QString expected = withSurrogatesReplaced(text);
    for (const char *name : {"utf-8", "utf-8-sig", "utf-16", "utf-16-le", "utf-16-be", "utf-32", "utf-32-le", "utf-32-be"}) {
        const TextCodec codec = *TextCodec::for_name(QString::fromLatin1(name));
        // Strict mode also proves that the encoder wrote valid bytes for lone surrogates. A mark
        // left in the decoded text would break the comparison with expected.
        const DecodeResult back = codec.decode(codec.encode_with_mark(text), DecodeMode::Strict);
        require(back.ok && back.text == expected, "UTF encoding round-trips the text", codec.name());
    }
    // In these codecs a byte 3F is only ever a "?".
    for (const char *name : {"ascii", "latin-1", "cp1252", "utf-8"}) {
        const TextCodec codec = *TextCodec::for_name(QString::fromLatin1(name));
        const QByteArray encoded = codec.encode(text);
        if (codec.kind() == TextCodec::Kind::Ascii || codec.kind() == TextCodec::Kind::Latin1
            || codec.kind() == TextCodec::Kind::Cp1252)
            require(codec.is_valid(encoded), "single-byte encoding decodes strictly", codec.name());
        require(encoded.count('?') - text.count(u'?') == codec.unencodable(text).count,
                "the unencodable count is the number of \"?\" written", codec.name());
    }
    // Unlike the decoded texts cleaned in checkDecoding, this one may hold unpaired surrogates.
    checkCleaning(text, "utf-16 units");
}

} // namespace

// The fuzzing engine calls this once per input and finds it by its unmangled C name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    for (const QString &name : TextCodec::names())
        checkDecoding(*TextCodec::for_name(name), bytes);
    const TextCodec latin1 = *TextCodec::for_name(u"latin-1");
    // Demanded of every input, whereas checkDecoding compares bytes only after a strict success. A
    // failed decode would give an empty text and so fail here for any non-empty input.
    require(latin1.encode(latin1.decode(bytes, DecodeMode::Strict).text) == bytes, "Latin-1 round-trips byte for byte", "latin-1");
    checkEncoding(bytes);
    return 0;
}
