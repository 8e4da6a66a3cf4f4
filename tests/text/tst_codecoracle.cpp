// Compares every codec with Python's codecs module, an implementation written by
// others, on crafted and random inputs. Where Python and our codec contract differ,
// the contract holds; each such place is written down in expectedReplacement() or
// expectedErrorOffset().
#include "text/textcodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

namespace {

QByteArray utf16LeHex(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2).toHex();
}

QByteArray bytesOf(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out += char(b);
    return out;
}

QList<QByteArray> craftedUtf8()
{
    // Every lead byte, alone, before each continuation-range boundary, and before
    // runs of continuation bytes: all sequence classes, overlongs, surrogates, > 10FFFF.
    const int seconds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    QList<QByteArray> cases;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        cases << bytesOf({lead}) << bytesOf({'a', lead}) << bytesOf({lead, 0x80, 0x80})
              << bytesOf({lead, 0x80, 0x80, 0x80}) << bytesOf({lead, 0xBF, 0xBF, 0xBF, 'z'});
        for (int second : seconds)
            cases << bytesOf({lead, second}) << bytesOf({lead, second, 0x80}) << bytesOf({lead, second, 0x80, 0x80});
    }
    return cases;
}

QList<QByteArray> craftedUnits()
{
    QList<QByteArray> cases;
    const char *hex[] = {
        // UTF-16 surrogates in both orders, paired, unpaired, at the end, before an odd byte
        "00d8", "d800", "ffdb00dc", "dbffdc00", "00dc00d8", "00d841", "3dd800de41", "3dd83dd800de",
        "00dc", "dc00", "4100", "410042", "41", "fffe00d8", "feffd800", "feff00", "fffe41",
        // UTF-32 values: the largest, one above, surrogates, all ones, the mark in both orders
        "ffff1000", "00001100", "0000d800", "00d80000", "ffffffff", "0000feff", "fffe0000", "fffe000041",
        "fffe00004100", "0000feff00000041", "0000feff0000d800", "fffe000000d80000", "410000", "41000000ff",
        // the other marks, alone and with text or a fault after them
        "efbbbf", "efbbbf41", "efbbbfff", "efbbbfefbbbf", "efbb", "ef", "fffe", "feff", "fffe4100",
        "feff0041", "fffeff", "",
        // Windows-1252's undefined bytes and its neighbours
        "81", "8d", "8f", "90", "9d", "80", "9f", "a0", "418142", "636166e9"};
    for (const char *h : hex)
        cases << QByteArray::fromHex(h);
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    cases << all;
    return cases;
}

QList<QByteArray> randomBytes(QRandomGenerator &random)
{
    const QByteArray interesting = QByteArray::fromHex("0000004141d8dcdbdffffeefbbbf80bfc0c2e0edf0f4f5ff8190e9c3a9");
    QList<QByteArray> cases;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        const int length = random.bounded(41);
        for (int k = 0; k < length; ++k)
            bytes += round % 3 ? interesting.at(random.bounded(interesting.size())) : char(random.bounded(256));
        cases << bytes;
    }
    // Long inputs with sparse faults, so the bulk loops run between them.
    for (int round = 0; round < 60; ++round) {
        QByteArray bytes = QByteArray("plain ascii text and \xc3\xa9 \xe2\x82\xac ").repeated(20 + random.bounded(100));
        for (int k = random.bounded(5); k > 0; --k)
            bytes[random.bounded(bytes.size())] = interesting.at(random.bounded(interesting.size()));
        cases << bytes;
    }
    return cases;
}

QList<QString> texts(QRandomGenerator &random)
{
    const char32_t pool[] = {'a', 'Z', '\n', '\t', 0, 0x7F, 0x80, 0x81, 0x9D, 0xA0, 0xE9, 0xFF, 0x100, 0x152,
                             0x20AC, 0x2122, 0x201C, 0x4E2D, 0xFEFF, 0xFFFE, 0xFFFF, 0x1F600, 0x10FFFF,
                             0xD800, 0xDBFF, 0xDC00, 0xDFFF};
    QList<QString> cases{QString()};
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int k = random.bounded(31); k > 0; --k) {
            const char32_t cp = pool[random.bounded(int(std::size(pool)))];
            if (cp >= 0x10000)
                text += QString::fromUcs4(&cp, 1);
            else
                text += QChar(char16_t(cp)); // surrogates go in alone, unpaired or by chance paired
        }
        cases << text;
    }
    QString everyUnit;
    for (int u = 0; u <= 0xFFFF; ++u)
        everyUnit += QChar(char16_t(u));
    cases << everyUnit << QString(200, u'x') + QChar(0xD800) + QString(200, u'y');
    return cases;
}

bool writeCases(const QString &path, const QList<QByteArray> &cases)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &bytes : cases)
        file.write("x" + bytes.toHex() + "\n");
    return file.error() == QFileDevice::NoError;
}

// The byte order of "utf-16" after its mark, and the body the mark leaves.
QByteArrayView utf16Body(const QString &codec, const QByteArray &bytes, bool *bigEndian)
{
    *bigEndian = codec == "utf-16-be";
    if (codec == "utf-16" && (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))) {
        *bigEndian = bytes.startsWith("\xFE\xFF");
        return QByteArrayView(bytes).sliced(2);
    }
    return bytes;
}

// Disagreement: UTF-16 input that ends in a high surrogate followed by an odd last
// byte. Python replaces the two as one stretch ("unexpected end of data"); our
// contract has two faults there, the unpaired surrogate unit and the odd last byte,
// so two U+FFFD.
QByteArray expectedReplacement(const QString &codec, const QByteArray &bytes, const QByteArray &python)
{
    if (!codec.startsWith("utf-16"))
        return python;
    bool bigEndian = false;
    const QByteArrayView body = utf16Body(codec, bytes, &bigEndian);
    if (body.size() < 3 || body.size() % 2 == 0)
        return python;
    const uchar *last = reinterpret_cast<const uchar *>(body.data()) + body.size() - 3;
    const char16_t unit = bigEndian ? char16_t((last[0] << 8) | last[1]) : char16_t(last[0] | (last[1] << 8));
    return QChar::isHighSurrogate(unit) ? python + "fdff" : python;
}

// Disagreement: Python's "utf-8-sig" reports positions in the input after the mark it
// dropped; error_offset counts from the first byte of the input, mark included.
qsizetype expectedErrorOffset(const QString &codec, const QByteArray &bytes, qsizetype python)
{
    if (codec == "utf-8-sig" && bytes.startsWith("\xEF\xBB\xBF"))
        return python + 3;
    return python;
}

} // namespace

class TestCodecOracle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodingMatchesPython();
    void encodingMatchesPython();

private:
    QTemporaryDir m_dir;
    QList<QByteArray> m_bytes;
    QList<QString> m_texts;
    QJsonObject m_report;
};

void TestCodecOracle::initTestCase()
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is not on PATH: the codec comparison with Python needs it");
    QRandomGenerator random(1252);
    m_bytes = craftedUtf8() + craftedUnits() + randomBytes(random);
    m_texts = texts(random);
    QList<QByteArray> textBytes;
    for (const QString &text : m_texts)
        textBytes << QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QVERIFY(writeCases(m_dir.filePath("bytes.txt"), m_bytes));
    QVERIFY(writeCases(m_dir.filePath("texts.txt"), textBytes));

    QProcess process;
    const QString output = m_dir.filePath("report.json");
    process.start(python, {QUILLMIRE_TEXT_TEST_DIR "/codec_oracle.py", m_dir.path(), output});
    if (!process.waitForStarted(10000))
        QSKIP(qPrintable("python3 did not start: " + process.errorString()));
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        QFAIL("python3 did not finish within two minutes");
    }
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());
    QFile report(output);
    QVERIFY(report.open(QIODevice::ReadOnly));
    m_report = QJsonDocument::fromJson(report.readAll()).object();
    QCOMPARE(m_report.value("decode").toArray().size(), m_bytes.size());
    QCOMPARE(m_report.value("encode").toArray().size(), m_texts.size());
}

void TestCodecOracle::decodingMatchesPython()
{
    const QJsonArray decoded = m_report.value("decode").toArray();
    QStringList mismatches;
    for (qsizetype i = 0; i < m_bytes.size(); ++i) {
        const QByteArray &bytes = m_bytes.at(i);
        const QJsonObject byCodec = decoded.at(i).toObject();
        for (const QString &name : TextCodec::names()) {
            const TextCodec codec = *TextCodec::for_name(name);
            const QJsonObject python = byCodec.value(name).toObject();
            const QString where = name + " " + bytes.left(40).toHex();
            const QByteArray replaced = utf16LeHex(codec.decode(bytes, DecodeMode::Replace).text);
            if (replaced != expectedReplacement(name, bytes, python.value("replace").toString().toLatin1()))
                mismatches << where + ": replace gives " + replaced + ", Python " + python.value("replace").toString();
            const DecodeResult strict = codec.decode(bytes, DecodeMode::Strict);
            const bool ok = python.value("ok").toBool();
            if (strict.ok != ok || codec.is_valid(bytes) != ok)
                mismatches << where + ": strict ok differs, Python says " + (ok ? "valid" : "invalid");
            else if (ok && utf16LeHex(strict.text) != python.value("strict").toString().toLatin1())
                mismatches << where + ": strict text differs";
            else if (!ok && strict.error_offset != expectedErrorOffset(name, bytes, python.value("start").toInteger()))
                mismatches << where + QString(": error offset %1, Python %2").arg(strict.error_offset).arg(python.value("start").toInteger());
        }
    }
    QVERIFY2(mismatches.isEmpty(), qPrintable(QString("%1 mismatches:\n").arg(mismatches.size()) + mismatches.mid(0, 20).join('\n')));
}

// Python's encoders write the mark of "utf-8-sig", "utf-16" and "utf-32" themselves
// (on a little-endian machine FF FE and FF FE 00 00, the contract's marks), so they
// compare with byte_order_mark() + encode(). An unpaired surrogate gives "?" in both.
void TestCodecOracle::encodingMatchesPython()
{
    const QJsonArray encoded = m_report.value("encode").toArray();
    QStringList mismatches;
    for (qsizetype i = 0; i < m_texts.size(); ++i) {
        const QJsonObject byCodec = encoded.at(i).toObject();
        for (const QString &name : TextCodec::names()) {
            const TextCodec codec = *TextCodec::for_name(name);
            const QByteArray ours = (codec.byte_order_mark() + codec.encode(m_texts.at(i))).toHex();
            const QByteArray python = byCodec.value(name).toString().toLatin1();
            if (ours != python)
                mismatches << name + " " + utf16LeHex(m_texts.at(i).left(20)) + ": ours " + ours.left(80) + ", Python " + python.left(80);
        }
    }
    QVERIFY2(mismatches.isEmpty(), qPrintable(QString("%1 mismatches:\n").arg(mismatches.size()) + mismatches.mid(0, 20).join('\n')));
}

QTEST_APPLESS_MAIN(TestCodecOracle)
#include "tst_codecoracle.moc"
