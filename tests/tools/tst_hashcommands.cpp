/*
 * Tests hashing on two levels: digests computed directly from bytes or files, and the hash
 * commands of a window triggered through its actions. In the window tests a scripted prompter
 * records the requests and answers file dialogs from a queue, so no dialog waits for a user. The
 * outcome is then read from those requests, the clipboard and the status text. A fresh folder and
 * a known clipboard text are set up before every test, which is how a command that must not copy
 * can be told from one that did.
 */
#include "editor/codeeditor.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "tools/digest.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestHashCommands : public QObject {
    Q_OBJECT
private slots:
    void init();

    void knownVectors_data();
    void knownVectors();
    void fileAcrossChunksMatchesPython_data();
    void fileAcrossChunksMatchesPython();

    void documentDigestIsItsTextInUtf8();
    void documentDigest_data();
    void documentDigest();
    void clipboardBeforeTheBoxStatusAfter();
    void fileDigestThroughTheWindow();
    void unreadableFileLeavesClipboard_data();
    void unreadableFileLeavesClipboard();
    void whatIsNoRegularFileIsRefused_data();
    void whatIsNoRegularFileIsRefused();
    void cancelledDialogChangesNothing();
    void unsupportedAlgorithmBeforeAnyDialog();
    void noTargetDoesNothing();

private:
    // Renewed by init(). Assigning a new folder destroys the previous QTemporaryDir, which deletes
    // the old folder with its files.
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

// Asks Python's hashlib for the digest of the same file as an independent reference. The algorithm
// and path are passed as arguments and not pasted into the script, so they need no quoting. If
// python3 cannot be started or takes over 30 seconds, a text comes back that can never equal a hex
// digest, so the comparison fails and shows the cause.
QString python_digest(const QString &algo, const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import hashlib,sys; print(hashlib.new(sys.argv[1], open(sys.argv[2],'rb').read()).hexdigest())"),
                  algo, path});
    if (!python.waitForFinished(30000))
        return QStringLiteral("<python3 did not answer>");
    // print() ends its output with a line break, which would spoil the comparison.
    return QString::fromLatin1(python.readAllStandardOutput()).trimmed();
}

// Digests all bytes in one call, as the expected value for the window tests. The algorithm must be
// one that Digest::create() supports, since the pointer is used at once.
QString digest_of(const QString &algo, const QByteArray &bytes)
{
    std::unique_ptr<Digest> digest = Digest::create(algo);
    digest->add(bytes);
    return digest->hex_result();
}

} // namespace

// QtTest calls a slot of this name before every test function, and before every row of a
// data-driven one.
void TestHashCommands::init()
{
    use_empty_test_settings();
    dir = std::make_unique<QTemporaryDir>();
    QApplication::clipboard()->setText(QStringLiteral("before"));
}

// These are the published digests of the empty message and of abc, so the results are checked
// without a second implementation.
void TestHashCommands::knownVectors_data()
{
    QTest::addColumn<QString>("algo");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("hex");
    QTest::newRow("md5 empty") << "md5" << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("md5 abc") << "md5" << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("sha1 empty") << "sha1" << QByteArray() << "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    QTest::newRow("sha1 abc") << "sha1" << QByteArray("abc") << "a9993e364706816aba3e25717850c26c9cd0d89d";
    QTest::newRow("sha256 empty") << "sha256" << QByteArray()
                                  << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("sha256 abc") << "sha256" << QByteArray("abc")
                                << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    QTest::newRow("sha512 empty") << "sha512" << QByteArray()
                                  << "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
                                     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e";
    QTest::newRow("sha512 abc") << "sha512" << QByteArray("abc")
                                << "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                   "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
}

void TestHashCommands::knownVectors()
{
    QFETCH(QString, algo);
    QFETCH(QByteArray, input);
    QFETCH(QString, hex);
    QCOMPARE(digest_of(algo, input), hex);
    // The same input fed in pieces gives the same digest.
    std::unique_ptr<Digest> pieces = Digest::create(algo);
    // One byte per call forces the digest to carry unfinished blocks over from call to call. The
    // view points at the loop variable, so add() must take in the byte before it returns. For
    // empty input the loop does not run, and hex_result() has to work without any add().
    for (char byte : input)
        pieces->add(QByteArrayView(&byte, 1));
    QCOMPARE(pieces->hex_result(), hex);
}

void TestHashCommands::fileAcrossChunksMatchesPython_data()
{
    QTest::addColumn<QString>("algo");
    QTest::addColumn<qint64>("size");
    for (const char *algo : {"md5", "sha1", "sha256", "sha512"}) {
        // With exactly one chunk, the end of the file coincides with the end of a full read. The
        // next row ends in a rest of 7 bytes instead.
        QTest::addRow("%s, one chunk exactly", algo) << algo << Digest::FileChunk;
        QTest::addRow("%s, two chunks and a bit", algo) << algo << 2 * Digest::FileChunk + 7;
    }
    // The cast matters because a row value has to match the type its column was declared with.
    QTest::addRow("sha256, empty file") << "sha256" << qint64(0);
}

void TestHashCommands::fileAcrossChunksMatchesPython()
{
    QFETCH(QString, algo);
    QFETCH(qint64, size);
    // Leaving the bytes uninitialized is fine because the loop below sets each one.
    QByteArray bytes(size, Qt::Uninitialized);
    // Without the i / 977 part the pattern would repeat every 256 bytes, and blocks of such a
    // length could be swapped without changing the digest.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 977) & 0xff);
    const QString path = writeFile(*dir, QStringLiteral("data.bin"), bytes);
    const Digest::FileResult result = Digest::of_file(algo, path);
    QVERIFY(result.ok);
    QCOMPARE(result.hex, python_digest(algo, path));
}

void TestHashCommands::documentDigestIsItsTextInUtf8()
{
    // A UTF-16 file with CR LF: the document's digest is that of its text in UTF-8 with
    // LF, not of the bytes on disk.
    ScriptedWindow window;
    const QString text = QString::fromUtf8("déjà vu\r\nzweite Zeile\r\n");
    // Without a mark: detection takes it for UTF-16, and no U+FEFF joins the text.
    QByteArray utf16;
    // size() counts UTF-16 units of two bytes each. They are copied in the byte order of the
    // machine.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const QString path = writeFile(*dir, QStringLiteral("u16.txt"), utf16);
    // The file is opened through the window so that detection and the conversion of line breaks
    // both take part.
    window->_open_in_tabs(window->left_tabs, path);
    QCOMPARE(window->_current()->encoding, QStringLiteral("utf-16"));
    window->hash_sha256_act->trigger();
    QCOMPARE(QApplication::clipboard()->text(), digest_of(QStringLiteral("sha256"), QString::fromUtf8("déjà vu\nzweite Zeile\n").toUtf8()));
}

void TestHashCommands::documentDigest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty document") << QString() << QByteArray();
    QTest::newRow("unpaired surrogate written as ?") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")
                                                     << QByteArray("a?b");
    QTest::newRow("surrogate pair") << QString::fromUtf8("x😀y") << QByteArray("x\xf0\x9f\x98\x80y");
    // The plain-text view, as Find sees it and Save writes it.
    QTest::newRow("no-break space as a space") << QString::fromUtf8("a\u00a0b") << QByteArray("a b");
    QTest::newRow("line separator as a line break") << QString::fromUtf8("a\u2028b") << QByteArray("a\nb");
    // The lines add up to about 549000 UTF-16 units, each line with a surrogate pair. If a slice
    // ended inside a pair and its halves were encoded separately, the bytes would differ from
    // those of the whole text.
    QString big;
    for (int i = 0; i < 40000; ++i)
        big += QStringLiteral("line %1 😀\n").arg(i);
    QTest::newRow("more than one slice") << big << big.toUtf8();
}

void TestHashCommands::documentDigest()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    ScriptedWindow window;
    window->_new_tab(window->left_tabs, text);
    window->hash_md5_act->trigger();
    QCOMPARE(QApplication::clipboard()->text(), digest_of(QStringLiteral("md5"), bytes));
}

void TestHashCommands::clipboardBeforeTheBoxStatusAfter()
{
    ScriptedWindow window;
    window->_new_tab(window->left_tabs, QStringLiteral("abc"));
    // This text remains if no box appears, so a failed comparison tells that apart from a wrong
    // clipboard.
    QString clipboardDuringBox = QStringLiteral("<no box>");
    QString statusDuringBox;
    // The hook runs inside trigger(), while the box is up, so capturing these locals by reference
    // works.
    window.prompter->onInformation = [&](const ScriptedPrompter::Request &) {
        clipboardDuringBox = QApplication::clipboard()->text();
        statusDuringBox = window.status();
    };
    window->hash_sha256_act->trigger();
    const QString abc = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The box says that the digest was copied, so it must already be on the clipboard when the box
    // appears.
    QCOMPARE(clipboardDuringBox, abc);
    // The status text is still empty here and is set only once the box has been closed.
    QCOMPARE(statusDuringBox, QString());
    QCOMPARE(window.prompter->requests.size(), 1);
    const auto &box = window.prompter->requests.first();
    QCOMPARE(box.kind, QStringLiteral("information"));
    QCOMPARE(box.title, QStringLiteral("SHA256"));
    QCOMPARE(box.text, QStringLiteral("SHA256(document) =\n%1\n\n\u2705 Copied to clipboard.").arg(abc));
    QCOMPARE(window.status(), QStringLiteral("SHA256 copied to clipboard"));
}

void TestHashCommands::fileDigestThroughTheWindow()
{
    ScriptedWindow window;
    // The %1 belongs to the file name. A message built with chained arg() calls would take it for
    // a placeholder and put the digest there.
    const QString path = writeFile(*dir, QStringLiteral("name with %1.bin"), QByteArray("abc"));
    window.prompter->openAnswers.enqueue({path});
    window->hash_file_sha1_act->trigger();
    const auto &dialog = window.prompter->requests.at(0);
    QCOMPARE(dialog.kind, QStringLiteral("open1"));
    QCOMPARE(dialog.title, QStringLiteral("Select File"));
    QCOMPARE(dialog.text, QString());
    QCOMPARE(dialog.filter, QStringLiteral("All Files (*.*)"));
    const QString abc = QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d");
    QCOMPARE(QApplication::clipboard()->text(), abc);
    QCOMPARE(window.prompter->requests.at(1).title, QStringLiteral("SHA1"));
    // arg() with two arguments fills both places in one pass, so the %1 inserted here is not
    // replaced again.
    QCOMPARE(window.prompter->requests.at(1).text,
             QStringLiteral("SHA1(name with %1.bin) =\n%2\n\n\u2705 Copied to clipboard.").arg(QStringLiteral("%1"), abc));
    QCOMPARE(window.status(), QStringLiteral("SHA1 copied to clipboard"));
}

void TestHashCommands::unreadableFileLeavesClipboard_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("file gone since the dialog") << QStringLiteral("/nonexistent/x.bin");
    // Opens, then every read fails.
    QTest::newRow("read fails after opening") << QStringLiteral("/proc/self/mem");
}

void TestHashCommands::unreadableFileLeavesClipboard()
{
    QFETCH(QString, path);
    ScriptedWindow window;
    window.prompter->openAnswers.enqueue({path});
    window->hash_file_sha512_act->trigger();
    // The error box takes the place of the result box; no information request may follow.
    QCOMPARE(window.prompter->kinds(), (QStringList{"open1", "critical"}));
    QCOMPARE(window.prompter->requests.at(1).title, QStringLiteral("Hash Error"));
    QVERIFY(!window.prompter->requests.at(1).text.isEmpty());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(window.status(), QString());
}

void TestHashCommands::whatIsNoRegularFileIsRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    // Each of these used to block the window for good: the open of a FIFO waits for a
    // writer, the others never end.
    QTest::newRow("FIFO with no writer") << QStringLiteral("<fifo>") << QStringLiteral("Not a regular file (a FIFO)");
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << QStringLiteral("Not a regular file (a character device)");
    QTest::newRow("folder") << QStringLiteral("/") << QStringLiteral("Is a directory");
    // Files under /proc commonly report size 0, so the size cannot tell this one from an empty
    // file; only reading up to the limit can. Size 0 alone is no reason to refuse, as the empty
    // file in fileAcrossChunksMatchesPython() must be hashed.
    QTest::newRow("endless file without a size") << QStringLiteral("/proc/self/pagemap")
                                                 << QStringLiteral("The file reports no size and does not end within 64 MB");
}

void TestHashCommands::whatIsNoRegularFileIsRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    // The table holds only a marker, because the FIFO has to be made in the folder that init()
    // creates for this row.
    if (path == QLatin1String("<fifo>")) {
        path = dir->filePath(QStringLiteral("pipe"));
        // mkfifo() only creates the entry and does not open it, so the test itself cannot block
        // here.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    }
    // Checked after the FIFO exists, or its row would be skipped too. QSKIP ends just the current
    // row.
    if (!QFileInfo::exists(path))
        QSKIP("not on this system");
    ScriptedWindow window;
    window.prompter->openAnswers.enqueue({path});
    window->hash_file_sha256_act->trigger();
    QCOMPARE(window.prompter->kinds(), (QStringList{"open1", "critical"}));
    QCOMPARE(window.prompter->requests.at(1).title, QStringLiteral("Hash Error"));
    QCOMPARE(window.prompter->requests.at(1).text, reason);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(window.status(), QString());
}

void TestHashCommands::cancelledDialogChangesNothing()
{
    ScriptedWindow window;
    // No answer is queued, so the file dialog comes back as cancelled.
    window->hash_file_md5_act->trigger();
    // A cancelled dialog is not an error: no box follows it.
    QCOMPARE(window.prompter->kinds(), QStringList{"open1"});
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(window.status(), QString());
}

void TestHashCommands::unsupportedAlgorithmBeforeAnyDialog()
{
    ScriptedWindow window;
    window->compute_hash(QStringLiteral("crc32"), true);
    // The error box is the only request, so the algorithm is checked before the user is asked for
    // anything.
    QCOMPARE(window.prompter->kinds(), QStringList{"critical"});
    QCOMPARE(window.prompter->requests.at(0).title, QStringLiteral("Error"));
    QCOMPARE(window.prompter->requests.at(0).text, QStringLiteral("Unsupported algorithm: crc32"));
}

void TestHashCommands::noTargetDoesNothing()
{
    ScriptedWindow window;
    // No tab was opened beforehand, so there is nothing to hash, and the command returns without a
    // box.
    window->hash_sha256_act->trigger();
    QVERIFY(window.prompter->requests.isEmpty());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
}

// This variant creates the application object that the windows and the clipboard need.
QTEST_MAIN(TestHashCommands)
#include "tst_hashcommands.moc"
