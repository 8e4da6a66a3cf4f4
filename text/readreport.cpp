/*
 * Turns what decoding and cleaning counted into a ReadReport, and a report into English for the
 * user. ReadReport::make fills the fields from the file's raw bytes, so it has to run while those
 * are still held; read_in_pieces calls it just before releasing them. The const methods then
 * derive everything from the stored fields: the yes/no questions build on one another, and the
 * texts use the same counts, so question and wording agree. The free functions supply the shared
 * wording and the sentences asked before a save.
 */
#include "text/readreport.h"

#include "text/mojibakerepair.h"
#include "text/secondopinion.h"
#include "text/textcodec.h"


namespace {

// The codecs that read a byte-order mark as the character U+FEFF, with their mark.
struct MarkKeeper
{
    const char *codec;
    QByteArrayView mark;
};

// The lengths are given because the UTF-32 marks contain NUL bytes, at which a plain C string
// would end. FF FE also begins the UTF-32-LE mark, so an entry is picked by codec name and not by
// looking at the bytes.
const MarkKeeper markKeepers[] = {
    {"utf-16-le", QByteArrayView("\xFF\xFE", 2)},
    {"utf-16-be", QByteArrayView("\xFE\xFF", 2)},
    {"utf-32-le", QByteArrayView("\xFF\xFE\x00\x00", 4)},
    {"utf-32-be", QByteArrayView("\x00\x00\xFE\xFF", 4)},
};

// Empty for a codec outside the table, "utf-16" and "utf-8-sig" among them.
QByteArrayView mark_of(const QString &codec)
{
    for (const MarkKeeper &keeper : markKeepers) {
        if (codec == QLatin1String(keeper.codec))
            return keeper.mark;
    }
    return {};
}

bool starts_with_kept_mark(QByteArrayView bytes, const QString &codec)
{
    const QByteArrayView mark = mark_of(codec);
    // Any bytes start with an empty view, so without the isEmpty() test a file in a codec outside
    // the table would count as marked.
    return !mark.isEmpty() && bytes.startsWith(mark);
}

qsizetype count_c1_bytes(QByteArrayView bytes)
{
    qsizetype n = 0;
    // The cast matters where char is signed: byte 93 would be negative there and fail the first
    // comparison. A0 is already outside the range.
    for (const char b : bytes)
        n += uchar(b) >= 0x80 && uchar(b) < 0xA0;
    return n;
}

bool is_latin1(const QString &codec)
{
    return codec == QLatin1String("latin-1") || codec == QLatin1String("iso-8859-1");
}

} // namespace

QString counted(qsizetype n, const char *singular, const char *plural)
{
    // Zero takes the plural, as in "0 NUL bytes".
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? singular : plural));
}

QString joined_list(const QStringList &items)
{
    // value(0) gives an empty string for an empty list, where last() would be out of bounds.
    if (items.size() <= 1)
        return items.value(0);
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
           + items.last();
}

QString unencodable_sentence(qsizetype count, const QString &codecUpper, char32_t first, qsizetype line)
{
    // A character that prints is shown itself; a control or a lone surrogate only by
    // its code.
    const QString code = QStringLiteral("U+%1").arg(uint(first), 4, 16, QLatin1Char('0')).toUpper();
    // A space character is left to its code since quotes around a blank show nothing: U+00A0
    // appears as the code alone, the euro sign as "€" (U+20AC).
    const bool printable = !QChar::isSurrogate(first) && QChar::isPrint(first) && !QChar::isSpace(first);
    const QString shown = printable ? QStringLiteral("\"%1\" (%2)").arg(QString::fromUcs4(&first, 1), code)
                                    : code;
    // The three-argument arg() fills %1 to %3 in one pass, which leaves %4 as the lowest marker
    // for the line number.
    return QStringLiteral("%1 cannot be written in %2 and will be saved as \"?\". The first is %3 on line %4.")
        .arg(count == 1 ? QStringLiteral("1 character") : QStringLiteral("%1 characters").arg(count), codecUpper,
             shown)
        .arg(line);
}

QString left_out_on_save_sentence(const CleanCounts &dropped)
{
    QStringList items;
    if (dropped.controls)
        items << counted(dropped.controls, "control character", "control characters");
    if (dropped.nuls)
        items << counted(dropped.nuls, "NUL character", "NUL characters");
    if (dropped.zero_width)
        items << counted(dropped.zero_width, "zero-width character", "zero-width characters");
    if (items.isEmpty())
        return QString();
    return QStringLiteral("The text holds %1, which Save leaves out of the file.").arg(joined_list(items));
}

// The order of the steps counts: is_guess() reads utf16_without_mark and c1_bytes, so both are set
// before it is asked, and misread_layers must be known before a second opinion is sought.
ReadReport ReadReport::make(QByteArrayView bytes, const QString &codec, qsizetype replacements,
                            const CleanCounts &cleaned, const LineEndCounts &line_ends)
{
    ReadReport report;
    report.codec = codec;
    report.line_ends = line_ends;
    report.cleaned = cleaned;
    report.replacements = replacements;
    // Detection takes UTF-16 only by trial, so a file read as "utf-16" without one of
    // its marks was a guess.
    report.utf16_without_mark = codec == QLatin1String("utf-16") && !bytes.startsWith("\xFF\xFE")
                              && !bytes.startsWith("\xFE\xFF");
    // Counted for Latin-1 only. In UTF-8 the same values are ordinary continuation bytes (C3 80 is
    // "À"), and counting them would make is_guess() true for sound files.
    if (is_latin1(codec))
        report.c1_bytes = count_c1_bytes(bytes);
    // Made from the bytes, before cleaning took out characters a layer needs (the
    // undefined bytes of Windows-1252 come through as C1 controls).
    if (replacements == 0)
        report.misread_layers = MojibakeRepair::layers_in_sample(bytes, codec);
    // A repair plan is checked byte for byte, so it outranks a statistical guess.
    if (report.is_guess() && report.misread_layers.isEmpty())
        report.second_opinion = SecondOpinion::codec_for(bytes, codec);
    // The mark was counted as one zero-width character. Taking it off again means a file whose
    // only oddity is its mark goes from 1 to 0 and reports no loss; the test for > 0 keeps the
    // count from going negative.
    if (starts_with_kept_mark(bytes, codec) && report.cleaned.zero_width > 0) {
        report.mark_dropped = true;
        --report.cleaned.zero_width;
    }
    return report;
}

bool ReadReport::changed_text() const
{
    return lost_file_content() || cleaned.no_break_spaces > 0;
}

bool ReadReport::is_guess() const
{
    // In a report from make() at most one of the two holds, as they need different codecs.
    return utf16_without_mark || c1_bytes > 0;
}

bool ReadReport::lost_file_content() const
{
    return cleaned.controls > 0 || cleaned.nuls > 0 || cleaned.zero_width > 0 || replacements > 0;
}

QByteArray ReadReport::kept_mark() const
{
    // The mark is looked up again from codec, so changing that field after make() changes what is
    // returned here.
    return mark_dropped ? mark_of(codec).toByteArray() : QByteArray();
}

// Removals are joined first and then form one item beside the replacements: "removed 2 NUL bytes
// and replaced 1 undecodable byte sequence with U+FFFD". Empty when lost_file_content() is false.
QString ReadReport::lost_content_phrase() const
{
    QStringList removed;
    if (cleaned.controls)
        removed << counted(cleaned.controls, "control character", "control characters");
    if (cleaned.nuls)
        removed << counted(cleaned.nuls, "NUL byte", "NUL bytes");
    if (cleaned.zero_width)
        removed << counted(cleaned.zero_width, "zero-width character", "zero-width characters");
    QStringList phrases;
    if (!removed.isEmpty())
        phrases << QStringLiteral("removed ") + joined_list(removed);
    if (replacements)
        phrases << QStringLiteral("replaced ")
                       + counted(replacements, "undecodable byte sequence", "undecodable byte sequences")
                       + QStringLiteral(" with U+FFFD");
    return joined_list(phrases);
}

// Empty when has_news() is false. misread_layers and second_opinion are not mentioned here, so a
// report with nothing but misread layers gives no text.
QString ReadReport::notice_text() const
{
    const QString upper = TextCodec::upper_name(codec);
    QStringList sentences;
    if (utf16_without_mark)
        sentences << QStringLiteral("Read as UTF-16 without a byte-order mark, which is a guess: if the "
                                    "text shows unrelated characters (often Hangul or CJK), the file is in "
                                    "an 8-bit encoding such as Windows-1252.");
    if (c1_bytes)
        sentences << QStringLiteral("Read as %1, although %2 in 80-9F, where Windows-1252 keeps curly "
                                    "quotes, dashes and the euro sign; %1 reads them as control "
                                    "characters.")
                         .arg(upper, c1_bytes == 1 ? QStringLiteral("1 byte lies")
                                                  : QStringLiteral("%1 bytes lie").arg(c1_bytes));

    // Each entry must read on after "Opening": "Opening removed 2 NUL bytes and turned 1 no-break
    // space into a space."
    QStringList changes;
    if (lost_file_content())
        changes << lost_content_phrase();
    if (cleaned.no_break_spaces)
        changes << QStringLiteral("turned ")
                       + counted(cleaned.no_break_spaces, "no-break space", "no-break spaces")
                       + QLatin1String(cleaned.no_break_spaces == 1 ? " into a space" : " into spaces");
    if (!changes.isEmpty())
        sentences << QStringLiteral("Opening ") + joined_list(changes) + QLatin1Char('.');
    if (cleaned.zero_width)
        sentences << QStringLiteral("Zero-width joiners and non-joiners belong to the spelling of words "
                                    "in scripts such as Persian and to emoji sequences.");

    // What Save will write, then what the user can do about it, on a line of their own.
    QStringList consequences;
    // "In their place" refers back to the no-break spaces, so it is used only when they are the
    // sole change; otherwise "as shown" covers them.
    if (lost_file_content())
        consequences << QStringLiteral("Save writes the text as shown, without what was removed; the file "
                                    "on disk keeps it until then.");
    else if (cleaned.no_break_spaces)
        consequences << QStringLiteral("Save writes spaces in their place.");
    if (utf16_without_mark)
        consequences << QStringLiteral("Save writes UTF-16 with the mark FF FE in front; to write the bytes "
                                    "without it, choose UTF-16-LE in the Encoding menu.");
    // Reading the file again in another encoding is the remedy for a wrong guess, and
    // for NUL bytes, which mostly come from UTF-16 read as UTF-8.
    if (c1_bytes)
        consequences << QStringLiteral("To read them as Windows-1252, choose Reopen with Encoding... in the "
                                       "Encoding menu.");
    else if (utf16_without_mark || cleaned.nuls)
        consequences << QStringLiteral("To read the file in another encoding, choose Reopen with Encoding... in "
                                       "the Encoding menu.");
    if (lost_file_content())
        consequences << QStringLiteral("To keep the file as it is, close this tab without saving.");
    QString text = sentences.join(QLatin1Char(' '));
    // Each condition that adds a sentence above also adds a consequence, so the line break never
    // stands at the start of the text.
    if (!consequences.isEmpty())
        text += QLatin1Char('\n') + consequences.join(QLatin1Char(' '));
    return text;
}
