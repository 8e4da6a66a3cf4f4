#pragma once

#include "text/textcleaner.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// What reading a file for editing did to its text beyond turning CR LF and CR into LF,
// and where the codec it was read with is only a guess. The window shows it beside the
// document and asks about it before the first save, so nothing is lost without a word.
struct ReadReport
{
    QString codec;
    CleanCounts cleaned;            // the leading mark is not among the zero-width counts
    qsizetype replacements = 0;     // U+FFFD put in for undecodable bytes
    qsizetype c1_bytes = 0;         // bytes 80-9F of a file read as LATIN-1 or ISO-8859-1
    bool utf16_without_mark = false; // read as UTF-16 although no byte-order mark said so
    bool mark_dropped = false;      // a mark read as U+FEFF and removed from the text; Save writes it back
    LineEndCounts line_ends;        // how the file's lines ended before they became LF
    // The layers of mojibake a checked repair plan undoes in text that decoded cleanly,
    // outermost first ("cp1252", "latin-1"); found in a bounded sample of the bytes
    // (MojibakeRepair::layers_in_sample). Empty for text that reads as it should.
    QStringList misread_layers;
    bool misread_repaired = false;  // the repaired text was put in the document since
    // Where the codec is a guess and no repair plan explains the text: the codec a
    // statistical detector finds for the bytes instead (SecondOpinion::codec_for), to
    // offer reopening with. Empty when it finds none worth offering.
    QString second_opinion;

    // The report of a file's bytes read with codec, given what decoding and cleaning
    // counted.
    static ReadReport make(QByteArrayView bytes, const QString &codec, qsizetype replacements,
                           const CleanCounts &cleaned, const LineEndCounts &line_ends = {});

    // The text differs from the file's beyond line ends.
    bool changed_text() const;
    // The codec is a guess a user should check.
    bool is_guess() const;
    bool has_news() const { return changed_text() || is_guess(); }
    // Opening took out something the file on disk still holds and Save would not write
    // back: controls, NUL bytes, zero-width characters, undecodable bytes.
    bool lost_file_content() const;
    // The byte-order mark the file began with, which a codec without a mark of its own
    // ("utf-16-le", "utf-16-be", "utf-32-le", "utf-32-be") read as U+FEFF: Save writes it
    // back in front, so the file stays the file it was. Empty when there was none.
    QByteArray kept_mark() const;

    // The notice shown with the document: what happened, with counts, what Save will
    // write, and what the user can do.
    QString notice_text() const;
    // "5 control characters, 2 NUL bytes and the byte-order mark": what lost_file_content
    // covers, for the question before the first save.
    QString lost_content_phrase() const;

    bool operator==(const ReadReport &) const = default;
};

// The sentence of the question before a save that would write "?" for characters the
// codec lacks: the count, the codec (upper-case name), the first one and its line.
QString unencodable_sentence(qsizetype count, const QString &codecUpper, char32_t first, qsizetype line);

// The sentence of the question before a save whose cleaning leaves out characters the
// document holds (typed or pasted since opening): controls, NULs, zero-width characters.
// Empty when there are none; no-break spaces, written as spaces, do not count.
QString left_out_on_save_sentence(const CleanCounts &dropped);

// "1 NUL byte", "27 control characters": a count with its noun.
QString counted(qsizetype n, const char *singular, const char *plural);
// "a", "a and b", "a, b and c".
QString joined_list(const QStringList &items);
