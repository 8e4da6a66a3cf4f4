#include "support/files.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Running out of memory while opening or saving: the work runs in a child process whose
// address space is capped a little above what it holds (see memorylimitchild.cpp).
class TestMemoryLimit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
#if defined(__SANITIZE_ADDRESS__)
        // Its shadow memory takes terabytes of address space: a limit on it fails at once.
        QSKIP("AddressSanitizer cannot run under an address-space limit");
#endif
    }
    void openRunsOutOfMemory_data();
    void openRunsOutOfMemory();
    void saveRunsOutOfMemory();
    void saveEncodesInSlices();
    void commandRunsOutOfMemory_data();
    void commandRunsOutOfMemory();
    void pdfRunsOutOfMemory_data();
    void pdfRunsOutOfMemory();

private:
    QTemporaryDir dir;
};

namespace {

// The child's "key=value" lines; an abort or a crash fails here.
QMultiMap<QString, QString> run_child(const QStringList &arguments)
{
    QProcess child;
    child.start(QStringLiteral(MEMORY_LIMIT_CHILD), arguments);
    QMultiMap<QString, QString> out;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        out.insert(QStringLiteral("exit"), QStringLiteral("hung"));
        return out;
    }
    out.insert(QStringLiteral("exit"), child.exitStatus() == QProcess::NormalExit
                                           ? QString::number(child.exitCode())
                                           : QStringLiteral("crashed"));
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            out.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return out;
}

} // namespace

void TestMemoryLimit::openRunsOutOfMemory_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("sparse");
    QTest::addColumn<int>("headroomMb");
    // 256 MB cannot even be read; 24 MB can, but its 48 MB of text cannot be held too.
    QTest::newRow("file bigger than the memory left") << qint64(256) << true << 64;
    QTest::newRow("bytes fit, the text does not") << qint64(24) << false << 40;
}

void TestMemoryLimit::openRunsOutOfMemory()
{
    QFETCH(qint64, size);
    QFETCH(bool, sparse);
    QFETCH(int, headroomMb);
    const QString file = dir.filePath(QStringLiteral("big-%1.txt").arg(size));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    if (sparse)
        QVERIFY(out.resize(size << 20));
    else
        QCOMPARE(out.write(QByteArray(size << 20, 'a')), size << 20);
    out.close();

    const auto child = run_child({QStringLiteral("open"), file, QString::number(headroomMb)});
    QCOMPARE(child.value(QStringLiteral("exit")), QStringLiteral("0"));   // no abort
    QCOMPARE(child.value(QStringLiteral("result")), QStringLiteral("none"));
    QCOMPARE(child.value(QStringLiteral("tabs")), QStringLiteral("0"));
    QCOMPARE(child.value(QStringLiteral("boxes")), QStringLiteral("critical"));
    QCOMPARE(child.value(QStringLiteral("title")), QStringLiteral("Open Error"));
    QCOMPARE(child.value(QStringLiteral("text")),
             QStringLiteral("Cannot read %1: Not enough memory to open the file").arg(file));
}

void TestMemoryLimit::saveRunsOutOfMemory()
{
    // Save takes the text out of the document in one copy, 32 MB here, which does not fit
    // in the 2 MB left. The file keeps its bytes and the document its changes.
    const QString file = dir.filePath(QStringLiteral("keep.txt"));
    QVERIFY(put_file(file, "the saved version"));
    const auto child = run_child({QStringLiteral("save"), file, QStringLiteral("2"), QStringLiteral("16000000")});
    QCOMPARE(child.value(QStringLiteral("exit")), QStringLiteral("0"));
    QCOMPARE(child.value(QStringLiteral("result")), QStringLiteral("failed"));
    QCOMPARE(child.value(QStringLiteral("modified")), QStringLiteral("yes"));
    QCOMPARE(child.value(QStringLiteral("boxes")), QStringLiteral("critical"));
    QCOMPARE(child.value(QStringLiteral("title")), QStringLiteral("Save Error"));
    QCOMPARE(child.value(QStringLiteral("text")),
             QStringLiteral("Failed to save file:\\n%1: Not enough memory to encode the document").arg(file));
    QCOMPARE(file_bytes(file), QByteArray("the saved version"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("keep")),
             QStringList{"keep.txt"});
}

void TestMemoryLimit::saveEncodesInSlices()
{
    // 16 million characters are 32 MB of text taken out of the document and 16 MB once
    // encoded: with 40 MB left a save that built the whole content could not run, one
    // that encodes and writes slice by slice does.
    const QString file = dir.filePath(QStringLiteral("big.txt"));
    QVERIFY(put_file(file, "old"));
    const auto child = run_child({QStringLiteral("save"), file, QStringLiteral("40"), QStringLiteral("16000000")});
    QCOMPARE(child.value(QStringLiteral("exit")), QStringLiteral("0"));
    QCOMPARE(child.value(QStringLiteral("result")), QStringLiteral("saved"));
    QCOMPARE(child.value(QStringLiteral("modified")), QStringLiteral("no"));
    QCOMPARE(file_bytes(file), QByteArray(16000000, 'n'));
}

void TestMemoryLimit::commandRunsOutOfMemory_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("headroomMb");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    // 16 million characters, 32 MB of text: the search's copy of it does not fit in 2 MB;
    // with 150 MB the occurrences are found and confirmed, and the replaced text and the
    // edit are what does not fit.
    const QString search = QStringLiteral("Not enough memory to search the document");
    const QString replace = QStringLiteral("Not enough memory to replace the occurrences");
    QTest::newRow("Find") << "find" << 2 << "Find" << search;
    QTest::newRow("Replace, searching") << "replace" << 2 << "Replace" << replace;
    QTest::newRow("Replace, replacing") << "replace" << 150 << "Replace" << replace;
    QTest::newRow("Encoding Diagnostics") << "repair" << 2 << "Encoding Diagnostics"
                                          << "Not enough memory to diagnose the document";
    QTest::newRow("Encoding Diagnostics' repair") << "repair" << 250 << "Repair Error"
                                                  << "Not enough memory to repair the document";
    // 2.7 M short lines: the characters fit, the lines' blocks and undo commands did not
    // (the edit crashed inside Qt's document).
    QTest::newRow("repair, the lines do not fit") << "repair" << 350 << "Repair Error"
                                                  << "Not enough memory to repair the document";
    QTest::newRow("Compare with File") << "compare" << 40 << "Compare"
                                       << "Failed to read file:\\n%1: Not enough memory to compare with the file";
}

void TestMemoryLimit::commandRunsOutOfMemory()
{
    QFETCH(QString, command);
    QFETCH(int, headroomMb);
    QFETCH(QString, title);
    QFETCH(QString, message);
    const QString file = dir.filePath(QStringLiteral("other.txt"));
    QVERIFY(put_file(file, QByteArray(20 << 20, 'b')));
    const auto child = run_child({command, file, QString::number(headroomMb), QStringLiteral("16000000")});
    QCOMPARE(child.value(QStringLiteral("exit")), QStringLiteral("0"));   // no abort, no crash
    QCOMPARE(child.value(QStringLiteral("result")), QStringLiteral("done"));
    // The box says why, and the document is as it was.
    QVERIFY2(child.value(QStringLiteral("boxes")).endsWith(QStringLiteral("critical")),
             qPrintable(child.value(QStringLiteral("boxes"))));
    QVERIFY(child.values(QStringLiteral("title")).contains(title));
    QCOMPARE(child.values(QStringLiteral("text")).first(), message.contains(QStringLiteral("%1")) ? message.arg(file) : message);
    QCOMPARE(child.value(QStringLiteral("characters")), child.value(QStringLiteral("expected")));
    QCOMPARE(child.value(QStringLiteral("modified")), QStringLiteral("no"));
    QCOMPARE(child.value(QStringLiteral("tabs")), QStringLiteral("1"));
}

void TestMemoryLimit::pdfRunsOutOfMemory_data()
{
    QTest::addColumn<int>("headroomMb");
    QTest::addColumn<bool>("written");
    // A million characters of Python, coloured only where shown: printing it took
    // 130 MB. Qt's print copies the document and crashed inside that copy when memory ran
    // out; it is refused before it starts instead.
    QTest::newRow("the print does not fit") << 40 << false;
    QTest::newRow("it fits") << 600 << true;
}

void TestMemoryLimit::pdfRunsOutOfMemory()
{
    QFETCH(int, headroomMb);
    QFETCH(bool, written);
    const QString pdf = dir.filePath(QStringLiteral("out-%1.pdf").arg(headroomMb));
    const auto child = run_child({QStringLiteral("pdf"), pdf, QString::number(headroomMb), QStringLiteral("1000000")});
    QCOMPARE(child.value(QStringLiteral("exit")), QStringLiteral("0"));   // no crash
    QCOMPARE(QFileInfo::exists(pdf), written);
    QCOMPARE(child.value(QStringLiteral("characters")), child.value(QStringLiteral("expected")));
    if (written) {
        QCOMPARE(child.value(QStringLiteral("boxes")), QStringLiteral("question,save,information"));
        return;
    }
    QCOMPARE(child.value(QStringLiteral("boxes")), QStringLiteral("question,critical"));
    QVERIFY(child.values(QStringLiteral("title")).contains(QStringLiteral("PDF Error")));
    QVERIFY(child.values(QStringLiteral("text")).contains(QStringLiteral("Not enough memory to print the document.")));
}

QTEST_APPLESS_MAIN(TestMemoryLimit)
#include "tst_memorylimit.moc"
