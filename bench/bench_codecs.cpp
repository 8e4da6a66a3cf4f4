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
// Shared by Race::run and benchNormalize, which prepares one text per round; main sets it before
// the first benchmark and it must not change after that.
int g_reps = 5;

// Counts decimal megabytes: 200,000,000 bytes in 0.1 s give 2000 MB/s.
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

// The unit must not be empty, or the loop would not end for a positive size. The last append may
// overshoot, hence the extra room: a 50-byte unit and a size of 120 grow to 150 bytes and are cut
// to 120.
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
    // The fixed seed gives the same text for the same word list and length, so runs can be
    // compared.
    QRandomGenerator random(42);
    QString text;
    text.reserve(units + 64);
    while (text.size() < units) {
        text += words.at(random.bounded(words.size()));
        // About one separator in twelve is a line end, which gives the line-ending clean real
        // lines to walk.
        text += random.bounded(12) ? u' ' : u'\n';
    }
    text.truncate(units);
    return text;
}

// One input for benchDataset. The codec name is looked up with TextCodec::for_name and also
// compared as text to choose Qt's decoder and the extra checks, so its spelling matters.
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
    const TextCodec utf16 = *TextCodec::for_name(u"utf-16-le");
    const TextCodec cp1252 = *TextCodec::for_name(u"cp1252");
    const TextCodec latin1 = *TextCodec::for_name(u"latin-1");
    const QStringList latinWords{"déjà", "vu", "café", "crème", "façade", "naïve", "the", "and", "Straße", "señor", "£5"};
    // The size is a target in bytes, while wordSoup counts UTF-16 units. UTF-16 therefore gets
    // size / 2 units, and the one-byte codecs get size units. The ASCII-heavy text grows when
    // turned into UTF-8 and is cut back by bytes, possibly inside a character; main trims that.
    // The multilingual UTF-8 is not cut, so its length differs from size and reports use the
    // actual byte count.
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
    // Steps back over continuation bytes, then over the lead byte, without asking whether the
    // sequence was complete. A text ending in C3 A9 loses both bytes, one ending in a lone C3
    // loses that byte, and one ending in ASCII loses nothing.
    qsizetype end = bytes.size();
    while (end > 0 && (uchar(bytes.at(end - 1)) & 0xC0) == 0x80)
        --end;
    if (end > 0 && uchar(bytes.at(end - 1)) >= 0xC0)
        --end;
    bytes.truncate(end);
}

// Runs every case once per round, round after round, and keeps each case's median:
// interleaving gives every case the same state of the allocator and the page cache.
class Race
{
public:
    // The returned index is the key for reading the median after run().
    int add(std::function<void()> work)
    {
        m_work << std::move(work);
        return int(m_work.size() - 1);
    }
    // Meant to be called once per Race: medians are appended, so a second call would leave the old
    // ones at the indexes add() gave out.
    void run()
    {
        QList<QList<double>> times(m_work.size());
        for (int rep = 0; rep < g_reps; ++rep) {
            for (qsizetype k = 0; k < m_work.size(); ++k) {
                QElapsedTimer timer;
                timer.start();
                m_work[k]();
                times[k] << timer.nsecsElapsed() / 1e9;
            }
        }
        for (QList<double> &t : times) {
            std::sort(t.begin(), t.end());
            // Five rounds take sorted index 2, the middle one; four rounds also take index 2, the
            // slower of the two middle times.
            m_median << t.at(t.size() / 2);
        }
    }
    double operator[](int k) const { return m_median.at(k); }

private:
    QList<std::function<void()>> m_work;
    QList<double> m_median;
};

// Writes one unit in every 2048, which is once per 4096 bytes, so memory is really brought in at
// that step while little else is done. This is the lowest floor for a decoder that returns a new
// string.
void allocTouch(qsizetype units)
{
    QString s(units, Qt::Uninitialized);
    char16_t *p = reinterpret_cast<char16_t *>(s.data());
    for (qsizetype i = 0; i < units; i += 2048)
        p[i] = u'x';
    g_sink += s.size();
}

// Stores every unit, so this floor also includes the cost of writing the whole decoded text.
void allocFill(qsizetype units)
{
    QString s(units, Qt::Uninitialized);
    std::fill_n(reinterpret_cast<char16_t *>(s.data()), units, u'x');
    g_sink += s.size();
}

void copyBytes(const QByteArray &bytes)
{
    QByteArray copy(bytes.size(), Qt::Uninitialized);
    std::memcpy(copy.data(), bytes.constData(), bytes.size());
    g_sink += copy.size();
}

// Windows-1252 is also timed against fromLatin1. Only the speed is compared: the two encodings
// differ in 0x80 to 0x9F, so the texts are not equal.
void qtDecode(const Dataset &data)
{
    const QByteArray &b = data.bytes;
    if (data.codec == "utf-8")
        g_sink += QString::fromUtf8(b).size();
    else if (data.codec == "utf-16-le")
        g_sink += QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2).size();
    else
        g_sink += QString::fromLatin1(b).size();
}

void benchNormalize(const QString &text, qsizetype bytes, const char *what)
{
    // The copy for the in-place clean is made outside the timed part.
    QList<QString> work;
    // Building from pointer and length forces a real copy; copying the QString would only share
    // its data, and the first change would then pay for the copy inside the timing.
    for (int rep = 0; rep < g_reps; ++rep)
        work << QString(text.constData(), text.size());
    Race race;
    const int copy = race.add([&text] { g_sink += QString(text.constData(), text.size()).size(); });
    // Each round uses up one prepared text, so the list must hold exactly as many as Race runs
    // rounds.
    const int normalize = race.add([&work] {
        g_sink += TextCleaner::normalize_line_endings(std::move(work.last())).size();
        work.removeLast();
    });
    race.run();
    // A target of 0.8 lets the clean take up to 1.25 times as long as the plain copy.
    report(what, bytes, race[normalize], race[copy], "plain copy of the text", 0.8);
}

// Opening now counts what the clean changes (one pass for decode and clean), and a
// save first looks for characters the codec would write as "?".
void benchReportAndCheck(const Dataset &data, const QString &text)
{
    const TextCodec codec = *TextCodec::for_name(data.codec);
    const TextCodec ascii = *TextCodec::for_name(u"ascii");
    const QByteArray &bytes = data.bytes;
    Race race;
    // The baseline does in two passes what decode_for_editing does in one, and the target of 1.0
    // asks the single pass to be no slower even though it also counts.
    const int twoStep = race.add([&] {
        g_sink += TextCleaner::normalize_line_endings(TextFile::decode(bytes, data.codec, DecodeMode::Replace).text)
                      .size();
    });
    const int counted = race.add([&] { g_sink += TextFile::decode_for_editing(bytes, data.codec).text.size(); });
    const int encode = race.add([&] { g_sink += codec.encode_with_mark(text).size(); });
    const int check = race.add([&] { g_sink += codec.unencodable(text).count; });
    // ASCII can hold none of the accented or non-Latin characters in the data sets, so this times
    // the check when it has much to count.
    const int checkAscii = race.add([&] { g_sink += ascii.unencodable(text).count; });
    race.run();
    const qsizetype n = bytes.size();
    report("decode_for_editing (with counts)", n, race[counted], race[twoStep], "decode, then normalize", 1.0);
    report("unencodable check, own codec", n, race[check], race[encode], "encoding for the save", 1.0);
    report("unencodable check, ASCII", n, race[checkAscii], race[encode], "encoding for the save", 1.0);
}

void benchDataset(const Dataset &data)
{
    const TextCodec codec = *TextCodec::for_name(data.codec);
    const TextCodec latin1 = *TextCodec::for_name(u"latin-1");
    const QByteArray &bytes = data.bytes;
    // Decoded once outside the timing. Its length sizes the two allocation floors, and the text
    // itself is reused for the clean and save benchmarks.
    const QString text = codec.decode(bytes, DecodeMode::Strict).text;
    const qsizetype units = text.size();
    std::printf("\n%s: %.0f MB, %s, %lld UTF-16 units\n", data.title, bytes.size() / 1e6, qPrintable(data.codec),
                qlonglong(units));
    Race race;
    // All cases share one Race so that each ratio compares times from the same rounds. The
    // allocation floors depend on decoded units, the memcpy floor on input bytes.
    const int touch = race.add([units] { allocTouch(units); });
    const int fill = race.add([units] { allocFill(units); });
    const int copy = race.add([&bytes] { copyBytes(bytes); });
    const int qt = race.add([&data] { qtDecode(data); });
    const int strict = race.add([&] { g_sink += codec.decode(bytes, DecodeMode::Strict).text.size(); });
    const int lenient = race.add([&] { g_sink += codec.decode(bytes, DecodeMode::Replace).text.size(); });
    const int asLatin1 = race.add([&] { g_sink += latin1.decode(bytes, DecodeMode::Strict).text.size(); });
    const int detect = race.add([&bytes] { g_sink += EncodingDetector::detect(bytes).size(); });
    race.run();
    const qsizetype n = bytes.size();
    std::printf("  floors: alloc+touch %.0f MB/s, alloc+fill %.0f MB/s, memcpy %.0f MB/s, Qt %s %.0f MB/s\n",
                mbPerSecond(n, race[touch]), mbPerSecond(n, race[fill]), mbPerSecond(n, race[copy]),
                data.codec == "utf-8" ? "fromUtf8" : data.codec == "utf-16-le" ? "fromUtf16" : "fromLatin1",
                mbPerSecond(n, race[qt]));
    for (const int mode : {strict, lenient}) {
        const char *name = mode == strict ? "decode strict" : "decode replace";
        report(name, n, race[mode], race[touch], "alloc+touch floor", 0.8);
        report(name, n, race[mode], race[fill], "alloc+fill floor", 0.8);
        report(name, n, race[mode], race[qt], "Qt's own decoder", 1.0);
    }
    // Both codecs read one byte per character, so the Latin-1 decode shows what the Windows-1252
    // mapping costs on the same bytes.
    if (data.codec == "cp1252")
        report("decode strict", n, race[strict], race[asLatin1], "our Latin-1 decode", 0.8);
    benchNormalize(text, n, "normalize_line_endings (LF text)");
    benchReportAndCheck(data, text);
    // Here the ratio is time over time, the reverse of report(), so smaller is better: 0.02 s of
    // detection against 0.10 s of strict decoding gives 0.2, within the 0.25 that applies to UTF-8
    // only.
    const double ratio = race[detect] / race[strict];
    std::printf("  %-34s %8.0f MB/s   %5.3f x decode time (%s)%s\n", "detect", mbPerSecond(n, race[detect]), ratio,
                qPrintable(EncodingDetector::detect(bytes)),
                data.codec == "utf-8" ? (ratio <= 0.25 ? "   ok" : "   ABOVE TARGET 0.25") : "");
}

// Runs in a child process so that the peak covers one file and not the data sets. peakOf parses
// the first field printed, so the memory figure must stay first.
int peakMode(const QString &path)
{
    const QString codec = EncodingDetector::detect_file(path, "utf-8");
    TextResult read = TextFile::read(path, codec, DecodeMode::Replace);
    const QString text = TextCleaner::normalize_line_endings(std::move(read.text));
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
    // The last chunk is cut to fit: for 200,000,000 bytes, 190 full chunks leave 770,560 bytes for
    // the final write.
    for (qsizetype written = 0; written < size; written += chunk.size())
        file.write(chunk.left(size - written));
    file.close();
    idle.close();
    // Starts this same program with --peak and reads the first number it prints. The figure is
    // taken as KiB, as Linux reports ru_maxrss, and multiplied to bytes. A child that prints
    // nothing counts as 0.
    const auto peakOf = [](const QString &target) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--peak", target});
        child.waitForFinished(300000);
        return QString::fromLatin1(child.readAllStandardOutput()).split(u' ').value(0).toLongLong() * 1024;
    };
    const double peak = peakOf(path);
    // The same steps on an empty file measure the program and its libraries, which are subtracted
    // before the budget is checked.
    const double base = peakOf(idlePath);
    // An ASCII byte becomes one two-byte unit, so input and text together need three times the
    // size: 600 MB for a 200 MB file, and 660 MB with the ten percent allowance.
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
    // Must come before everything else: a child started by benchPeakMemory would otherwise run the
    // whole benchmark and start children itself.
    if (args.value(1) == "--peak")
        return peakMode(args.value(2));
    qsizetype megabytes = 200;
    // Stops before the last argument, so an option without a value is ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == "--mb")
            megabytes = args.at(i + 1).toLongLong();
        if (args.at(i) == "--reps")
            g_reps = std::max(1, args.at(i + 1).toInt());
    }
    const qsizetype size = megabytes * 1000 * 1000;
    std::printf("bench_codecs: %lld MB per input, median of %d runs; ratios > 1 mean faster than the baseline\n",
                qlonglong(megabytes), g_reps);
    // Runs before the data sets exist, because their memory would count in the children's starting
    // size.
    benchPeakMemory(size);
    // All five inputs are built up front and stay in memory until the loop ends, so --mb needs
    // room for about five times its value and more for the decoded texts.
    for (Dataset &data : datasets(size)) {
        if (data.codec == "utf-8")
            trimUtf8(data.bytes);
        benchDataset(data);
    }
    const TextCodec utf8 = *TextCodec::for_name(u"utf-8");
    // The line is plain ASCII, so cutting it at any byte leaves valid UTF-8 and size is also the
    // number of units.
    const QString crlf = utf8.decode(repeatTo("a line of text that ends the Windows way\r\n", size), DecodeMode::Strict).text;
    std::printf("\nCR LF text, %.0f MB:\n", size / 1e6);
    benchNormalize(crlf, size, "normalize_line_endings (CR LF text)");
    // Reading the sum here is what makes the sizes added along the way count as used.
    return g_sink == 42 ? 1 : 0;
}
