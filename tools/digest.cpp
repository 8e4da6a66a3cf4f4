/*
 * Computes digests through an OpenSSL context that each Digest owns from create() to its
 * destructor. Bytes go in through add() in any number of pieces, and hex_result() then closes the
 * computation, so it comes last and once. of_file() runs that whole sequence over a file and
 * reports failure in its result.
 */
#include "tools/digest.h"

#include "text/fileprobe.h"

#include <QFile>

#include <openssl/evp.h>

namespace {

const EVP_MD *algorithm(const QString &algo)
{
    // The match is exact and case-sensitive: "SHA256" gives null.
    if (algo == QLatin1String("md5"))
        return EVP_md5();
    if (algo == QLatin1String("sha1"))
        return EVP_sha1();
    if (algo == QLatin1String("sha256"))
        return EVP_sha256();
    if (algo == QLatin1String("sha512"))
        return EVP_sha512();
    return nullptr;
}

} // namespace

std::unique_ptr<Digest> Digest::create(const QString &algo)
{
    const EVP_MD *md = algorithm(algo);
    if (!md)
        return nullptr;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    if (!context)
        throw std::bad_alloc();
    if (EVP_DigestInit_ex(context, md, nullptr) != 1) {
        // No Digest owns the context yet, so it has to be freed by hand on this path.
        EVP_MD_CTX_free(context);
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<Digest>(new Digest(context));
}

Digest::~Digest()
{
    EVP_MD_CTX_free(_context);
}

void Digest::add(QByteArrayView bytes)
{
    EVP_DigestUpdate(_context, bytes.data(), size_t(bytes.size()));
}

QString Digest::hex_result()
{
    // Room for the longest digest; length then tells how much was filled, 16 bytes for MD5, which
    // make 32 hex digits.
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(_context, value, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(value), int(length)).toHex());
}

QString Digest::display_name(const QString &algo)
{
    return algo.toUpper();
}

Digest::FileResult Digest::of_file(const QString &algo, const QString &path)
{
    FileResult result;
    std::unique_ptr<Digest> digest = create(algo);
    if (!digest) {
        result.error = QStringLiteral("Unsupported algorithm: %1").arg(algo);
        return result;
    }
    // Only a regular file, opened without waiting: a FIFO would block the open for good,
    // and a device such as /dev/zero would be read without end.
    QFile file;
    if (!FileProbe::open_regular(file, path, &result.error))
        return result;
    // Some files, such as those under /proc, report size 0 yet have content, so only reading shows
    // where they end.
    const bool unsized = file.size() <= 0;
    qint64 done = 0;
    QByteArray chunk(FileChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), FileChunk);
        if (got < 0) {
            result.error = file.errorString();
            return result;
        }
        if (got == 0)
            break;
        done += got;
        if (unsized && done > FileProbe::UnsizedFileLimit) {
            result.error = QStringLiteral("The file reports no size and does not end within %1 MB")
                               .arg(FileProbe::UnsizedFileLimit >> 20);
            return result;
        }
        // Only the first got bytes are fed, since a short read leaves older or uninitialized bytes
        // behind them.
        digest->add(QByteArrayView(chunk.constData(), got));
    }
    result.ok = true;
    result.hex = digest->hex_result();
    return result;
}
