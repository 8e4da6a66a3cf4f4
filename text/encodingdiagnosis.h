#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// One trace of a wrong decoding found in a document's text.
struct EncodingIssue
{
    QString type;
    QString description;
    qsizetype count = 0;
    bool operator==(const EncodingIssue &) const = default;
};

// What the automatic repair made of a text, and one record per repair it applied.
struct EncodingRepair
{
    QString text;
    QStringList records;
    bool changed = false;
};

// The rules of Encoding Diagnostics: what a text shows of a wrong decoding, how bad each
// finding is, the plain-text report, and the automatic repair. They read the text only;
// counts and positions are in code points, counts are of non-overlapping occurrences.
class EncodingDiagnosis
{
public:
    enum class Severity { Info, Warning, Critical };

    static QList<EncodingIssue> diagnose(QStringView text);
    static EncodingRepair repair(QString text);

    static Severity severity(qsizetype count);
    static QString severity_icon(qsizetype count);
    static QString severity_name(qsizetype count);

    // "{icon} {type}: {description}", a row of the issue list.
    static QString row_text(const EncodingIssue &issue);
    static QString details_text(const EncodingIssue &issue);
    // The report's lines joined by LF, without a final LF.
    static QString report(const QString &name, const QList<EncodingIssue> &issues);
    // The "Repair Complete" box's text; left: what the repair did not put right, one
    // line each (see left_after_repair), said after the records when there is any.
    static QString repair_summary(const EncodingRepair &repair, qsizetype before, qsizetype after,
                                  const QStringList &left = {});
    // What is still wrong after the repair turned before into after: "â€" sequences it
    // took for a closing quote that stood for other punctuation, sequences that still
    // read as UTF-8 seen through Windows-1252, and the issues diagnose() still finds.
    static QStringList left_after_repair(QStringView before, QStringView after);

    // U+0A0D U+0D00: a UTF-16 CR LF pair read as UTF-8 and regrouped.
    static const QString &utf16_marker();
    // Hangul syllables, and Malayalam and Gurmukhi other than the two marker characters.
    static bool is_suspicious(char32_t c);
    static bool is_hangul_syllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7AF; }
    // Non-overlapping occurrences of what in text, from the start.
    static qsizetype count_of(QStringView text, QStringView what);
    static qsizetype code_points(QStringView text);
};
