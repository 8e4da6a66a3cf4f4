// How the misread-text offer on opening does on real text: over a folder of correct
// files (false offers: the target is none), and over each of them garbled one, two and
// three times through Windows-1252 and Latin-1 (offered, and repaired byte-exactly),
// and through the other direction (8-bit bytes read as UTF-8, which no plan explains).
// Then what the check adds to reading a big file for editing. Prints figures; it is
// not a test and asserts nothing. bench/misread_corpus.sh builds the folder.
//
//   bench_misread [--corpus DIR] [--mb N]
#include "text/encodingdetector.h"
#include "text/mojibakerepair.h"
#include "text/textcodec.h"
#include "text/textfile.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// UTF-8 read as each codec of innermostFirst in turn, the undefined bytes of
// Windows-1252 passed through as C1 controls, and saved as UTF-8 at the end.
QByteArray garbled(const QString &text, const QStringList &innermostFirst)
{
    const TextCodec utf8 = *TextCodec::for_name(u"utf-8");
    QString now = text;
    for (const QString &layer : innermostFirst) {
        const TextCodec codec = *TextCodec::for_name(layer);
        QString table[256];
        for (int b = 0; b < 256; ++b) {
            const DecodeResult read = codec.decode(QByteArray(1, char(b)), DecodeMode::Strict);
            table[b] = read.ok ? read.text : QString(QChar(b));
        }
        QString next;
        for (const char byte : utf8.encode(now))
            next += table[uchar(byte)];
        now = next;
    }
    return utf8.encode(now);
}

QList<QStringList> layer_combinations()
{
    QList<QStringList> all{{}};
    QList<QStringList> result;
    for (int depth = 1; depth <= 3; ++depth) {
        QList<QStringList> longer;
        for (const QStringList &shorter : all) {
            for (const char *codec : {"cp1252", "latin-1"})
                longer << shorter + QStringList{QString::fromLatin1(codec)};
        }
        all = longer;
        result += all;
    }
    return result;
}

bool offered(const QByteArray &bytes, QString *codec)
{
    *codec = EncodingDetector::detect(bytes);
    return !TextFile::decode_for_editing(bytes, *codec).report.misread_layers.isEmpty();
}

void run_corpus(const QString &folder)
{
    qsizetype files = 0, eightBit = 0, falseOffers = 0;
    qsizetype garbledCount = 0, garbledOffered = 0, garbledExact = 0, unexplainable = 0;
    qsizetype otherWay = 0, otherWayOffered = 0;
    const QList<QStringList> combos = layer_combinations();
    const TextCodec utf8 = *TextCodec::for_name(u"utf-8");
    QElapsedTimer timer;
    timer.start();
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        const BytesResult file = TextFile::read_bytes(path);
        if (!file.ok || file.bytes.isEmpty())
            continue;
        ++files;
        QString codec;
        if (offered(file.bytes, &codec)) {
            ++falseOffers;
            std::printf("  false offer: %s (%s)\n", qPrintable(path), qPrintable(codec));
        }
        const DecodeResult clean = utf8.decode(file.bytes, DecodeMode::Strict);
        if (!clean.ok) {
            ++eightBit;
            continue;
        }
        if (std::all_of(file.bytes.cbegin(), file.bytes.cend(), [](char b) { return uchar(b) < 0x80; }))
            continue;   // garbling leaves ASCII as it is
        for (const QStringList &combo : combos) {
            const QByteArray bytes = garbled(clean.text, combo);
            ++garbledCount;
            QString garbledCodec;
            if (!offered(bytes, &garbledCodec)) {
                // The plan's rule cannot explain text whose right reading itself
                // looks misread, or bytes detection reads otherwise.
                ++unexplainable;
                if (unexplainable <= 10)
                    std::printf("  not offered: %s through %s\n", qPrintable(path), qPrintable(combo.join(u'+')));
                continue;
            }
            ++garbledOffered;
            const MojibakePlan plan = MojibakeRepair::plan(bytes, garbledCodec);
            if (plan.offered && utf8.encode(plan.text) == file.bytes)
                ++garbledExact;
        }
        // The other direction: the text written in an 8-bit codec and read as UTF-8.
        for (const char *name : {"cp1252", "latin-1"}) {
            const TextCodec eight = *TextCodec::for_name(QString::fromLatin1(name));
            if (eight.unencodable(clean.text).count > 0)
                continue;
            const QByteArray misread = utf8.encode(utf8.decode(eight.encode(clean.text), DecodeMode::Replace).text);
            ++otherWay;
            QString otherCodec;
            otherWayOffered += offered(misread, &otherCodec);
        }
    }
    std::printf("corpus %s: %lld files (%lld not UTF-8), %lld false offers\n", qPrintable(folder),
                qlonglong(files), qlonglong(eightBit), qlonglong(falseOffers));
    std::printf("garbled 1-3 times: %lld files, %lld offered, %lld repaired byte-exactly, %lld not offered\n",
                qlonglong(garbledCount), qlonglong(garbledOffered), qlonglong(garbledExact), qlonglong(unexplainable));
    std::printf("8-bit text read as UTF-8: %lld files, %lld offered\n", qlonglong(otherWay),
                qlonglong(otherWayOffered));
    std::printf("(%.1f s)\n", timer.elapsed() / 1000.0);
}

double best_of(int runs, const std::function<void()> &step)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void run_big_file(qsizetype megabytes)
{
    // Clean French text, and the same garbled once: the two ends of what the sample meets.
    const QString line = QStringLiteral("Le c\u0153ur a ses raisons \u2014 \u00AB d\u00E9j\u00E0 \u00BB, l\u2019\u00E9t\u00E9 "
                                        "co\u00FBte 5 \u20AC; plain ASCII words follow here.\n");
    for (const bool misread : {false, true}) {
        const QByteArray unit = misread ? garbled(line, {"cp1252"}) : line.toUtf8();
        QByteArray bytes;
        bytes.reserve(megabytes * 1000 * 1000 + unit.size());
        while (bytes.size() < megabytes * 1000 * 1000)
            bytes += unit;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.txt"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return;
        out.close();
        QStringList found;
        const double sample = best_of(5, [&] { found = MojibakeRepair::layers_in_sample(bytes, QStringLiteral("utf-8")); });
        // Reading for editing, as opening does: the bytes, the detection, the decode and
        // the report (which holds the sample's check).
        const double open = best_of(3, [&] {
            const BytesResult read = TextFile::read_bytes(path);
            const QString codec = EncodingDetector::detect(read.bytes);
            TextFile::decode_for_editing(read.bytes, codec);
        });
        std::printf("%lld MB %s: reading for editing %.0f ms, of which the misread check %.1f ms (%.2f %%), "
                    "layers found: %s\n",
                    qlonglong(megabytes), misread ? "misread" : "clean", open, sample, 100.0 * sample / (open - sample),
                    qPrintable(found.join(u'+')));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype corpus = args.indexOf(QStringLiteral("--corpus"));
    if (corpus > 0 && corpus + 1 < args.size())
        run_corpus(args[corpus + 1]);
    const qsizetype mb = args.indexOf(QStringLiteral("--mb"));
    run_big_file(mb > 0 && mb + 1 < args.size() ? args[mb + 1].toLongLong() : 200);
    return 0;
}
