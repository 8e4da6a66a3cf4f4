// Digest of a big file through the editor's digest code against `openssl dgst` on the
// same file in the same run, and against QCryptographicHash for reference. The file is
// read once beforehand so every contender reads it from the page cache.
#include "tools/digest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double seconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e9; }

// The clock covers the whole call, so opening and reading the file count as well as the hashing. A
// result that is not ok gives -1 instead of a time.
double time_ours(const QString &algo, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const Digest::FileResult result = Digest::of_file(algo, path);
    const double taken = seconds(timer);
    return result.ok ? taken : -1;
}

double time_openssl(const QString &algo, const QString &path)
{
    // The clock starts before the process does, so launching openssl and waiting for its exit are
    // part of its figure.
    QProcess openssl;
    QElapsedTimer timer;
    timer.start();
    // The algorithm name becomes the option, "sha256" giving "-sha256". Arguments go as a list
    // without a shell, so a path with spaces stays one argument.
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-") + algo, path});
    openssl.waitForFinished(-1);
    return openssl.exitCode() == 0 ? seconds(timer) : -1;
}

double time_qt(QCryptographicHash::Algorithm algorithm, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Started after the open, so this figure holds reading and hashing only.
    QElapsedTimer timer;
    timer.start();
    QCryptographicHash hash(algorithm);
    hash.addData(&file);
    // Finishes the digest inside the timed span; the value itself is not needed.
    hash.result();
    return seconds(timer);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    {
        // The inner scope closes the file, flushing its last bytes, before anything reads it.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 m = 0; m < megabytes; ++m) {
            // Fills every byte of the uninitialized block. The block number shifts the pattern:
            // byte 2 of block 1 is 14 + 13 = 27.
            for (int i = 0; i < block.size(); ++i)
                block[i] = char((i * 7 + m * 13) & 0xff);
            file.write(block);
        }
    }
    Digest::of_file(QStringLiteral("md5"), path);   // warm the page cache

    struct Case {
        const char *algo;
        QCryptographicHash::Algorithm qt;
    };
    const Case cases[] = {{"md5", QCryptographicHash::Md5},
                          {"sha1", QCryptographicHash::Sha1},
                          {"sha256", QCryptographicHash::Sha256},
                          {"sha512", QCryptographicHash::Sha512}};
    std::printf("%lld MB file, seconds (best of 3); speed = openssl time / our time (target >= 0.9); time/Qt = our time / QCryptographicHash time\n", megabytes);
    std::printf("%-8s %8s %8s %8s %10s %10s\n", "algo", "ours", "openssl", "Qt", "speed", "time/Qt");
    for (const Case &c : cases) {
        const QString algo = QString::fromLatin1(c.algo);
        // Larger than any real run, so the first round replaces it.
        double ours = 1e9, openssl = 1e9, qt = 1e9;
        for (int round = 0; round < 3; ++round) {
            // Interleaved, so all three meet the same machine load.
            ours = std::min(ours, time_ours(algo, path));
            openssl = std::min(openssl, time_openssl(algo, path));
            qt = std::min(qt, time_qt(c.qt, path));
        }
        // The two ratios point opposite ways: with ours 2.0, openssl 1.8 and Qt 4.0, speed is
        // 0.90x and time/Qt 0.50x.
        std::printf("%-8s %8.3f %8.3f %8.3f %9.2fx %9.2fx\n", c.algo, ours, openssl, qt, openssl / ours, ours / qt);
    }
    return 0;
}
