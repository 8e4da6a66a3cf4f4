#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

struct evp_md_ctx_st;

// An MD5, SHA-1, SHA-256 or SHA-512 digest fed in pieces. OpenSSL's libcrypto does the
// work: its SHA code runs several times faster than Qt's own on this kind of machine.
class Digest {
public:
    // Null for an identifier that names none of the four ("md5", "sha1", "sha256", "sha512").
    static std::unique_ptr<Digest> create(const QString &algo);
    ~Digest();

    void add(QByteArrayView bytes);
    // The digest in lower-case hexadecimal; the state is spent afterwards.
    QString hex_result();

    // The name in titles and messages: the identifier in capitals ("SHA256").
    static QString display_name(const QString &algo);

    // A file digested in chunks of this size, so memory stays the same for any size.
    static constexpr qint64 FileChunk = 65536;

    struct FileResult {
        bool ok = false;
        QString hex;
        QString error;   // the system's description of the failure
    };
    static FileResult of_file(const QString &algo, const QString &path);

private:
    explicit Digest(evp_md_ctx_st *context) : _context(context) {}
    evp_md_ctx_st *_context;
};
