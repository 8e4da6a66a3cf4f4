#include "support/testsettings.h"
#include "window/editormain.h"
#include "window/windowstatecheck.h"

#include <QMainWindow>
#include <QSettings>
#include <QTest>
#include <QToolBar>

class TestWindowState : public QObject {
    Q_OBJECT
private slots:
    void init() { use_empty_test_settings(); }
    void statesQtWritesAreRestorable();
    void damagedStates_data();
    void damagedStates();
    void damagedStoredStateDoesNotHoldStartup_data();
    void damagedStoredStateDoesNotHoldStartup();
};

namespace {

QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

} // namespace

void TestWindowState::statesQtWritesAreRestorable()
{
    // The window's own state, before and after it is shown.
    EditorMain window;
    QVERIFY(WindowStateCheck::restorable(window.saveState()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(WindowStateCheck::restorable(window.saveState()));

    // Toolbars in two areas, one hidden and one floating: the check reads the toolbar
    // section as Qt writes it, should the window ever get toolbars.
    QMainWindow other;
    auto *top = other.addToolBar(QStringLiteral("top"));
    top->setObjectName(QStringLiteral("top_bar"));
    auto *left = new QToolBar(QStringLiteral("left"), &other);
    left->setObjectName(QStringLiteral("left_bar"));
    other.addToolBar(Qt::LeftToolBarArea, left);
    auto *unnamed = other.addToolBar(QString());
    unnamed->setObjectName(QStringLiteral("x"));
    unnamed->hide();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    const QByteArray withBars = other.saveState();
    QVERIFY(WindowStateCheck::restorable(withBars));
    QVERIFY(other.restoreState(withBars));
}

void TestWindowState::damagedStates_data()
{
    QTest::addColumn<QByteArray>("state");
    // Header: version marker FF and version 0, as ints.
    QTest::newRow("2^31 toolbar lines in 21 bytes") << hex("000000ff00000000fc7fffffff0000000000000000");
    QTest::newRow("2^31 items on one line") << hex("000000ff00000000fc00000001000000007fffffff");
    QTest::newRow("a million items, no bytes for them") << hex("000000ff00000000fc0000000100000000000fffff");
    QTest::newRow("negative line count") << hex("000000ff00000000fcffffffff");
    QTest::newRow("toolbar area out of range") << hex("000000ff00000000fc000000010000000700000000");
    QTest::newRow("name longer than what is left") << hex("000000ff00000000fc000000010000000000000001000000ff00");
    QTest::newRow("odd name length") << hex("000000ff00000000fe00000001000000000000000100000001"
                                           "0041010000000000000000");
    QTest::newRow("dock areas listed") << hex("000000ff00000000fd00000001");
    QTest::newRow("dock section cut short") << hex("000000ff00000000fd0000000000000000");
    QTest::newRow("unknown section") << hex("000000ff00000000aa");
    QTest::newRow("another version") << hex("000000ff00000001fc00000000");
    QTest::newRow("no version marker") << hex("000000fe00000000fc00000000");
    QTest::newRow("header cut short") << hex("000000ff0000");
    QTest::newRow("text, not a state") << QByteArray("@ByteArray(garbage)");
}

void TestWindowState::damagedStates()
{
    QFETCH(QByteArray, state);
    QVERIFY(!WindowStateCheck::restorable(state));
}

void TestWindowState::damagedStoredStateDoesNotHoldStartup_data()
{
    damagedStates_data();
}

void TestWindowState::damagedStoredStateDoesNotHoldStartup()
{
    // Before the check, the first two rows held the constructor for good (the suite's
    // time-out ends the test), the third for a fraction of a second per million.
    QFETCH(QByteArray, state);
    QSettings(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire")).setValue(QStringLiteral("windowState"), state);
    EditorMain window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillmire - Ulvenmark"));
    QCOMPARE(window.size(), QSize(1400, 900));
}

QTEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
