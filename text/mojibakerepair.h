#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// A way back from mojibake: UTF-8 text that was once read as Windows-1252 or Latin-1
// and saved again, maybe several times over. Each layer is undone by encoding the text
// in the 8-bit codec and decoding the bytes as UTF-8, both without loss; the plan is
// offered only when doing it all backwards gives the file's bytes exactly, so applying
// it loses nothing and text that only looks similar is left alone.
struct MojibakePlan
{
    bool offered = false;
    QString text;          // the repaired text, line breaks as in the file
    QStringList layers;    // the 8-bit codec of each layer undone, outermost first
    QString explanation;   // "read as Windows-1252, re-decoded as UTF-8", one part per layer
};

class MojibakeRepair
{
public:
    static constexpr int MaxLayers = 4;

    // The plan for the file's bytes read with codec.
    static MojibakePlan plan(QByteArrayView bytes, const QString &codec);
    // The layers alone, for a text: empty when no layer can be undone without loss.
    static QStringList layers_of(QString *text);
    // The layers the start of the bytes shows, a cheap look before plan().
    static QStringList layers_at_start(QByteArrayView bytes, const QString &codec);
    static bool start_looks_repairable(QByteArrayView bytes, const QString &codec)
    {
        return !layers_at_start(bytes, codec).isEmpty();
    }
    static QString explain(const QStringList &layers);

    // The plan for a text itself, as the editor holds it: offered when undoing its layers
    // and doing them again gives the text back.
    static MojibakePlan plan_of_text(const QString &text);
    // The layers that a bounded sample of the bytes shows, for opening: the first
    // SampleWindowBytes and up to SampleWindows - 1 more windows spread evenly over the
    // rest, each cut between characters. Every window that holds more than ASCII must
    // show as many layers; a file of up to WholeCheckBytes is then checked whole with
    // plan(). Empty when the sample holds only ASCII or any window reads as clean text.
    static constexpr qsizetype SampleWindowBytes = 64 * 1024;
    static constexpr int SampleWindows = 16;
    static constexpr qsizetype WholeCheckBytes = 32 * 1000 * 1000;
    static QStringList layers_in_sample(QByteArrayView bytes, const QString &codec);
    // "This text looks like UTF-8 that was read as Windows-1252 before it was saved."
    static QString misread_sentence(const QStringList &layers);
    // Windows-1252 or Latin-1, as the messages name the codec of a layer.
    static QString layer_name(const QString &layer);
};
