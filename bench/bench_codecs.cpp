// Decoding, normalising and detection speed on 200 MB inputs, against floors measured
// in the same run: a fresh QString of the decoded length allocated and touched, a
// memcpy of the input, and Qt's own QString::fromUtf8/fromLatin1. Prints medians and
// ratios; it is not a test and asserts nothing.
//
//   bench_codecs [--mb N] [--reps N]
//   bench_codecs --peak FILE   (internal: detect, read and clean FILE, print peak RSS)
#include "text/encodingdetector.h"
#include "text/textcleaner.h"
#include "text/textcodec.h"
#include "text/textfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

qsizetype g_sink = 0; // results feed it so the work cannot be optimised away
int g_reps = 5;

double medianSeconds(const std::function<void()> &setup, const std::function<void()> &work)
{
    QList<double> times;
    for (int rep = 0; rep < g_reps; ++rep) {
        setup();
        QElapsedTimer timer;
        timer.start();
        work();
        times << timer.nsecsElapsed() / 1e9;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

double medianSeconds(const std::function<void()> &work)
{
    return medianSeconds([] {}, work);
}

double mbPerSecond(qsizetype bytes, double seconds)
{
    return bytes / 1e6 / seconds;
}

void report(const char *what, qsizetype bytes, double seconds, double baseline, const char *baselineName, double target)
{
    const double ratio = baseline / seconds; // > 1: faster than the baseline
    std::printf("  %-34s %8.0f MB/s   %5.2f x %-22s %s\n", what, mbPerSecond(bytes, seconds), ratio, baselineName,
                target <= 0 ? "" : ratio >= target ? "ok" : "BELOW TARGET");
}

QByteArray repeatTo(const QByteArray &unit, qsizetype size)
{
    QByteArray out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    out.truncate(size);
    return out;
}

// Words drawn at random from a list, so the data is not one short period.
QString wordSoup(const QStringList &words, qsizetype units)
{
    QRandomGenerator random(42);
    QString text;
    text.reserve(units + 64);
    while (text.size() < units) {
        text += words.at(random.bounded(words.size()));
        text += random.bounded(12) ? u' ' : u'\n';
    }
    text.truncate(units);
    return text;
}

struct Dataset
{
    const char *title;
    QString codec;
    QByteArray bytes;
};

QList<Dataset> datasets(qsizetype size)
{
    const QStringList english{"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "editor", "file",
                              "window", "return", "value", "café", "naïve", "for", "while", "int", "main()", "{}"};
    const QStringList mixed{"Привет", "мир", "日本語", "テキスト", "Ελληνικά", "γλώσσα", "中文", "文本", "hello",
                            "world", "العربية", "한국어", "emoji😀", "naïve", "über", "Ωmega"};
    const QStringList western{"déjà", "vu", "café", "crème", "brûlée", "façade", "€10", "“quoted”", "Œuvre",
                              "naïve", "the", "and", "ü", "Straße", "‘single’", "…", "—", "señor"};
    const TextCodec utf16 = *TextCodec::forName(u"utf-16-le");
    const TextCodec cp1252 = *TextCodec::forName(u"cp1252");
    const TextCodec latin1 = *TextCodec::forName(u"latin-1");
    const QStringList latinWords{"déjà", "vu", "café", "crème", "façade", "naïve", "the", "and", "Straße", "señor", "£5"};
    return {
        {"ASCII-heavy UTF-8", "utf-8", wordSoup(english, size).toUtf8().left(size)},
        {"multilingual UTF-8", "utf-8", wordSoup(mixed, size / 2).toUtf8()},
        {"UTF-16LE", "utf-16-le", utf16.encode(wordSoup(mixed, size / 2))},
        {"Windows-1252", "cp1252", cp1252.encode(wordSoup(western, size))},
        {"Latin-1", "latin-1", latin1.encode(wordSoup(latinWords, size))},
    };
}

// A whole UTF-8 text must not end in a cut sequence: trim to the last full character.
void trimUtf8(QByteArray &bytes)
{
    qsizetype end = bytes.size();
    while (end > 0 && (uchar(bytes.at(end - 1)) & 0xC0) == 0x80)
        --end;
    if (end > 0 && uchar(bytes.at(end - 1)) >= 0xC0)
        --end;
    bytes.truncate(end);
}

double floorTouch(qsizetype units)
{
    return medianSeconds([units] {
        QString s(units, Qt::Uninitialized);
        char16_t *p = reinterpret_cast<char16_t *>(s.data());
        for (qsizetype i = 0; i < units; i += 2048)
            p[i] = u'x';
        g_sink += s.size();
    });
}

double floorFill(qsizetype units)
{
    return medianSeconds([units] {
        QString s(units, Qt::Uninitialized);
        std::fill_n(reinterpret_cast<char16_t *>(s.data()), units, u'x');
        g_sink += s.size();
    });
}

double floorMemcpy(const QByteArray &bytes)
{
    return medianSeconds([&bytes] {
        QByteArray copy(bytes.size(), Qt::Uninitialized);
        std::memcpy(copy.data(), bytes.constData(), bytes.size());
        g_sink += copy.size();
    });
}

double qtDecode(const Dataset &data)
{
    const QByteArray &b = data.bytes;
    if (data.codec == "utf-8")
        return medianSeconds([&b] { g_sink += QString::fromUtf8(b).size(); });
    if (data.codec == "utf-16-le")
        return medianSeconds([&b] { g_sink += QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2).size(); });
    return medianSeconds([&b] { g_sink += QString::fromLatin1(b).size(); });
}

double ourDecode(const TextCodec &codec, const QByteArray &bytes, DecodeMode mode)
{
    return medianSeconds([&] { g_sink += codec.decode(bytes, mode).text.size(); });
}

void benchNormalize(const QString &text, qsizetype bytes, const char *what)
{
    const double copy = medianSeconds([&text] {
        QString c(text.constData(), text.size());
        g_sink += c.size();
    });
    QString work;
    const double normalize = medianSeconds([&] { work = QString(text.constData(), text.size()); },
                                           [&] { g_sink += TextCleaner::normalizeLineEndings(std::move(work)).size(); });
    report(what, bytes, normalize, copy, "plain copy of the text", 0.8);
}

void benchDataset(const Dataset &data)
{
    const TextCodec codec = *TextCodec::forName(data.codec);
    const QByteArray &bytes = data.bytes;
    const QString text = codec.decode(bytes, DecodeMode::Strict).text;
    std::printf("\n%s: %.0f MB, %s, %lld UTF-16 units\n", data.title, bytes.size() / 1e6, qPrintable(data.codec),
                qlonglong(text.size()));
    const double touch = floorTouch(text.size());
    const double fill = floorFill(text.size());
    const double copy = floorMemcpy(bytes);
    const double qt = qtDecode(data);
    std::printf("  floors: alloc+touch %.0f MB/s, alloc+fill %.0f MB/s, memcpy %.0f MB/s, Qt %s %.0f MB/s\n",
                mbPerSecond(bytes.size(), touch), mbPerSecond(bytes.size(), fill), mbPerSecond(bytes.size(), copy),
                data.codec == "utf-8" ? "fromUtf8" : data.codec == "utf-16-le" ? "fromUtf16" : "fromLatin1",
                mbPerSecond(bytes.size(), qt));
    for (const DecodeMode mode : {DecodeMode::Strict, DecodeMode::Replace}) {
        const double ours = ourDecode(codec, bytes, mode);
        const char *name = mode == DecodeMode::Strict ? "decode strict" : "decode replace";
        report(name, bytes.size(), ours, touch, "alloc+touch floor", 0.8);
        report(name, bytes.size(), ours, fill, "alloc+fill floor", 0.8);
        report(name, bytes.size(), ours, qt, "Qt's own decoder", 1.0);
    }
    if (data.codec == "cp1252") {
        const TextCodec latin1 = *TextCodec::forName(u"latin-1");
        report("decode strict", bytes.size(), ourDecode(codec, bytes, DecodeMode::Strict),
               ourDecode(latin1, bytes, DecodeMode::Strict), "our Latin-1 decode", 0.8);
    }
    benchNormalize(text, bytes.size(), "normalizeLineEndings (LF text)");
    const double detect = medianSeconds([&bytes] { g_sink += EncodingDetector::detect(bytes).size(); });
    const double decode = ourDecode(codec, bytes, DecodeMode::Strict);
    std::printf("  %-34s %8.0f MB/s   %5.3f x decode time (%s)%s\n", "detect", mbPerSecond(bytes.size(), detect),
                detect / decode, qPrintable(EncodingDetector::detect(bytes)),
                data.codec == "utf-8" ? (detect / decode <= 0.25 ? "   ok" : "   ABOVE TARGET 0.25") : "");
}

int peakMode(const QString &path)
{
    const QString codec = EncodingDetector::detectFile(path, "utf-8");
    TextResult read = TextFile::read(path, codec, DecodeMode::Replace);
    const QString text = TextCleaner::normalizeLineEndings(std::move(read.text));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld %lld %s\n", usage.ru_maxrss, qlonglong(text.size()), qPrintable(codec));
    return 0;
}

void benchPeakMemory(qsizetype size)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ascii.txt");
    const QString idlePath = dir.filePath("empty.txt");
    QFile file(path);
    QFile idle(idlePath);
    if (!file.open(QIODevice::WriteOnly) || !idle.open(QIODevice::WriteOnly))
        return;
    // Written in chunks: this process must stay small, since its children start as
    // copies of it and ru_maxrss counts from there.
    const QByteArray chunk = repeatTo("plain ascii line of a source file, with CR LF ends\r\n", 1 << 20);
    for (qsizetype written = 0; written < size; written += chunk.size())
        file.write(chunk.left(size - written));
    file.close();
    idle.close();
    const auto peakOf = [](const QString &target) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--peak", target});
        child.waitForFinished(300000);
        return QString::fromLatin1(child.readAllStandardOutput()).split(u' ').value(0).toLongLong() * 1024;
    };
    const double peak = peakOf(path);
    const double base = peakOf(idlePath);
    const double budget = 1.1 * (size + 2.0 * size);
    std::printf("\nPeak memory, detect + read + normalise of a %.0f MB ASCII file (child process, ru_maxrss):\n", size / 1e6);
    std::printf("  peak %.0f MB, of which the program itself %.0f MB; bytes + UTF-16 text = %.0f MB, budget (+10%%) %.0f MB: "
                "%.3f x bytes+text %s\n",
                peak / 1e6, base / 1e6, 3.0 * size / 1e6, budget / 1e6, (peak - base) / (3.0 * size),
                peak - base <= budget ? "ok" : "ABOVE BUDGET");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "--peak")
        return peakMode(args.value(2));
    qsizetype megabytes = 200;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == "--mb")
            megabytes = args.at(i + 1).toLongLong();
        if (args.at(i) == "--reps")
            g_reps = std::max(1, args.at(i + 1).toInt());
    }
    const qsizetype size = megabytes * 1000 * 1000;
    std::printf("bench_codecs: %lld MB per input, median of %d runs; ratios > 1 mean faster than the baseline\n",
                qlonglong(megabytes), g_reps);
    benchPeakMemory(size);
    for (Dataset &data : datasets(size)) {
        if (data.codec == "utf-8")
            trimUtf8(data.bytes);
        benchDataset(data);
    }
    const TextCodec utf8 = *TextCodec::forName(u"utf-8");
    const QString crlf = utf8.decode(repeatTo("a line of text that ends the Windows way\r\n", size), DecodeMode::Strict).text;
    std::printf("\nCR LF text, %.0f MB:\n", size / 1e6);
    benchNormalize(crlf, size, "normalizeLineEndings (CR LF text)");
    return g_sink == 42 ? 1 : 0;
}
