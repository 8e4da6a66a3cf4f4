#include "text/mojibakerepair.h"

#include <QTest>

// Real mojibake: UTF-8 text read as an 8-bit code page and saved again, once or more.
// The expected plans were worked out with python3's own codecs.
class TestMojibakeRepair : public QObject {
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void startTestAgreesOnABigFile();
};

void TestMojibakeRepair::plan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("explanation");
    const QString once = QStringLiteral("read as Windows-1252, re-decoded as UTF-8");
    QTest::newRow("accent, one layer") << QByteArray::fromHex("636166c383c2a9") << "utf-8" << true
                                       << QStringLiteral("caf\u00E9") << once;
    QTest::newRow("accent, two layers") << QByteArray::fromHex("6e61c383c692c382c2af7665") << "utf-8" << true
                                        << QStringLiteral("na\u00EFve") << once + "; then " + once;
    QTest::newRow("no-break space after the lead byte") << QByteArray::fromHex("766f696cc383c2a0") << "utf-8" << true
                                                        << QStringLiteral("voil\u00E0") << once;
    QTest::newRow("smart apostrophe") << QByteArray::fromHex("6974c3a2e282ace284a273") << "utf-8" << true
                                      << QStringLiteral("it\u2019s") << once;
    QTest::newRow("Cyrillic") << QByteArray::fromHex("c390c5b8c391e282acc390c2b8c390c2b2c390c2b5c391e2809a") << "utf-8"
                              << true << QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442") << once;
    QTest::newRow("closing quote through an undefined byte") << QByteArray::fromHex("c3a2e282acc5935169c3a2e282acc29d")
                                                             << "utf-8" << true << QStringLiteral("\u201CQi\u201D") << once;
    QTest::newRow("C1 byte needs Latin-1") << QByteArray::fromHex("c3a2c282c2ac") << "utf-8" << true
                                           << QStringLiteral("\u20AC")
                                           << QStringLiteral("read as Latin-1, re-decoded as UTF-8");
    QTest::newRow("UTF-8 file shown as Windows-1252") << QByteArray::fromHex("636166c3a90d0a") << "cp1252" << true
                                                      << QStringLiteral("caf\u00E9\r\n") << once;
    QTest::newRow("apostrophe next to e diaeresis stays") << QByteArray("Zo\xc3\xab's") << "utf-8" << false << QString()
                                                          << QString();
    QTest::newRow("smart apostrophe next to e diaeresis stays") << QByteArray("Zo\xc3\xab\xe2\x80\x99s") << "utf-8" << false
                                                                << QString() << QString();
    QTest::newRow("genuine accent beside mojibake stays") << QByteArray("caf\xc3\xa9 caf\xc3\x83\xc2\xa9") << "utf-8"
                                                          << false << QString() << QString();
    QTest::newRow("ASCII stays") << QByteArray("plain text\r\n") << "utf-8" << false << QString() << QString();
    QTest::newRow("lossy reading is no plan") << QByteArray("caf\xc3\x83\xc2\xa9\xff") << "utf-8" << false << QString()
                                              << QString();
    QTest::newRow("unknown codec") << QByteArray("x") << "koi8-r" << false << QString() << QString();
}

void TestMojibakeRepair::plan()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codec);
    QFETCH(bool, offered);
    QFETCH(QString, text);
    QFETCH(QString, explanation);
    const MojibakePlan plan = MojibakeRepair::plan(bytes, codec);
    QCOMPARE(plan.offered, offered);
    QCOMPARE(plan.text, text);
    QCOMPARE(plan.explanation, explanation);
    QCOMPARE(MojibakeRepair::start_looks_repairable(bytes, codec), offered);
}

void TestMojibakeRepair::startTestAgreesOnABigFile()
{
    // The cheap look at the start cuts the text after an ASCII character, never inside
    // a sequence, so a long file of mojibake is still seen as one.
    QByteArray bytes;
    while (bytes.size() < 200 * 1024)
        bytes += QByteArray::fromHex("c390c5b8c391e282ac20");
    QVERIFY(MojibakeRepair::start_looks_repairable(bytes, QStringLiteral("utf-8")));
    QVERIFY(MojibakeRepair::plan(bytes, QStringLiteral("utf-8")).offered);
    // A genuine character near the end spoils the plan without spoiling the start.
    bytes += "\xc3\xa9";
    QVERIFY(MojibakeRepair::start_looks_repairable(bytes, QStringLiteral("utf-8")));
    QVERIFY(!MojibakeRepair::plan(bytes, QStringLiteral("utf-8")).offered);
}

QTEST_APPLESS_MAIN(TestMojibakeRepair)
#include "tst_mojibakerepair.moc"
