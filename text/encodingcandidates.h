#pragma once

#include "text/textfile.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One reading the encoding preview offers: the row's text and its codec.
struct EncodingCandidate
{
    QString row_text;
    QString codec;
};

// The start of a reading as the preview shows it.
struct ReadingPreview
{
    QString text;       // at most the limit's number of characters
    bool more = false;  // the whole reading is longer than that
};

// How plausible a reading looks: characters that a right reading rarely holds.
struct ReadingScore
{
    qsizetype replacements = 0;   // U+FFFD
    qsizetype suspicious = 0;     // scripts misread bytes fall into, controls, private use, unassigned
    qsizetype ascii = 0;          // printable ASCII, to tell apart readings that score alike
    qsizetype penalty() const { return replacements + suspicious; }
    int misread_layers = 0;       // layers of mojibake the checked repair plan undoes; 0: none
};

// The eleven readings of a file that the encoding preview offers. A reading is the file
// decoded with replacement, with its line breaks and invisible characters normalised as
// on opening, and with the aggressive clean on top once the user asked for it.
class EncodingCandidates
{
public:
    static const QList<EncodingCandidate> &all();

    // The whole reading.
    static TextResult reading(QByteArrayView bytes, const QString &codec, bool cleaned);
    // The first limit characters of the reading, and whether it goes on; decodes only as
    // much of the bytes as it takes, so a preview of a big file costs little.
    static ReadingPreview preview(QByteArrayView bytes, const QString &codec, bool cleaned,
                                  qsizetype limit);
    static ReadingScore score(QStringView text);
    // The index of the likeliest reading, -1 for none. A reading the repair plan explains
    // comes before one it does not; then fewer replacement characters, whatever the
    // number of suspicious ones; then fewer suspicious ones; then fewer layers; then more
    // plain ASCII; then the earlier row.
    static int best_reading(const QList<ReadingScore> &scores);
    // A raw decoded text made into a reading: normalised, and cleaned when asked.
    static QString finished(QString raw, bool cleaned);
    // The first limit characters of a whole reading, and whether it goes on.
    static ReadingPreview preview_of(const QString &reading, qsizetype limit);
};
