// The second opinion on a guessed codec, over a corpus of real Western European text
// saved as Windows-1252 and Latin-1 (bench/secondopinion_corpus.py makes one; each file
// is named NAME.CODEC), and its cost on opening a big file.
//   bench_secondopinion CORPUS_FOLDER [BIG_MB]
#include "text/encodingdetector.h"
#include "text/readreport.h"
#include "text/secondopinion.h"
#include "text/textcodec.h"
#include "text/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

struct Tally
{
    int files = 0, guessed = 0, right = 0, wrong = 0, none = 0;
};

QString reading(QByteArrayView bytes, const QString &codec)
{
    return TextCodec::for_name(codec)->decode(bytes, DecodeMode::Replace).text;
}

void run_corpus(const QString &folder)
{
    Tally all;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString truth = file.suffix();
        if (!TextCodec::is_known(truth))
            continue;
        const QByteArray bytes = TextFile::read_bytes(file.filePath()).bytes;
        ++all.files;
        const QString detected = EncodingDetector::detect(bytes);
        const ReadReport report = TextFile::decode_for_editing(bytes, detected).report;
        if (!report.is_guess())
            continue;
        ++all.guessed;
        const QString offered = report.second_opinion;
        if (offered.isEmpty()) {
            ++all.none;
        } else if (reading(bytes, offered) == reading(bytes, truth)) {
            ++all.right;   // a codec that gives the file's own text is the right one
        } else {
            ++all.wrong;
            std::printf("wrong: %s offered %s\n", qPrintable(file.fileName()), qPrintable(offered));
        }
    }
    const double g = qMax(1, all.guessed);
    std::printf("%d files, %d guessed by detection; of those: right offer %d (%.1f %%), wrong offer %d (%.1f %%), "
                "no offer %d (%.1f %%)\n",
                all.files, all.guessed, all.right, 100 * all.right / g, all.wrong, 100 * all.wrong / g, all.none,
                100 * all.none / g);
}

void run_big(qsizetype megabytes)
{
    // Windows-1252 prose of even length: detection tries and takes UTF-16 for the whole file.
    const QByteArray line = "\x93Le fichier est ouvert\x94, dit-il. C\x92" "est la premi\xE8re fois \x96 "
                            "elle appara\xEEt lorsque le syst\xE8me ne peut pas \xE9" "crire le fichier \x80.\r\n";
    QByteArray bytes = line.repeated(megabytes * 1000 * 1000 / line.size());
    if (bytes.size() % 2)
        bytes.chop(1);
    QElapsedTimer timer;
    timer.start();
    const QString codec = EncodingDetector::detect(bytes);
    const TextResult read = TextFile::decode_for_editing(bytes, codec);
    const double open = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const QString offered = SecondOpinion::codec_for(bytes, codec);
    const double opinion = timer.nsecsElapsed() / 1e6;
    std::printf("%lld MB read as %s: detect + decode + report %.0f ms, of which the second opinion (%s) %.1f ms "
                "= %.2f %%\n",
                qlonglong(megabytes), qPrintable(codec), open, qPrintable(offered), opinion, 100 * opinion / open);
    Q_UNUSED(read);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_secondopinion CORPUS_FOLDER [BIG_MB]\n");
        return 2;
    }
    run_corpus(args[1]);
    run_big(args.value(2, QStringLiteral("200")).toLongLong());
    return 0;
}
