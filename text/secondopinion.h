#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A second opinion on the codec of a file whose codec detection only guessed (read as
// UTF-16 without a mark, or as Latin-1 with bytes in 80-9F): ICU's statistical charset
// detector, asked about a bounded sample of the bytes. It is offered to the user only
// when it names one of the twelve codecs with enough confidence, that codec decodes
// the file strictly, and it reads the file otherwise than the guess did.
class SecondOpinion
{
public:
    // A file up to this size is shown to the detector whole; a bigger one as
    // SampleWindows windows of SampleWindowBytes spread evenly over it.
    static constexpr qsizetype SampleWindowBytes = 8 * 1024;
    static constexpr int SampleWindows = 8;
    static constexpr qsizetype WholeSampleBytes = SampleWindowBytes * SampleWindows;
    // ICU rates its answers 0-100; Western 8-bit text it names rightly rates 20-70.
    static constexpr int MinConfidence = 20;

    // The codec a statistical detector finds for bytes read as current: empty when it
    // finds none of the twelve, is unsure, the codec fails to decode the bytes strictly,
    // or it reads them as current does.
    static QString codec_for(QByteArrayView bytes, const QString &current);
    // The same decision, given what the detector said about the bytes.
    static QString decide(QByteArrayView bytes, const QString &current, QByteArrayView detectedName,
                          int confidence);
    // The codec of the twelve a detector's charset name stands for; empty for others.
    // Latin-1 text that holds bytes 80-9F which Windows-1252 decodes is Windows-1252.
    static QString codec_of_detector_name(QByteArrayView name, QByteArrayView bytes);
    // What the detector is shown of bytes: all of a small file, windows of a big one,
    // each starting and ending at an even offset so that UTF-16 stays aligned.
    static QByteArray sample_of(QByteArrayView bytes);
    // "Windows-1252", "Latin-1", "UTF-16-LE": the codec as the notice names it.
    static QString display_name(const QString &codec);
    // "These bytes look like Windows-1252 text."
    static QString sentence(const QString &codec);
};
