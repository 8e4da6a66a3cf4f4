// A big text handed over for release has its pages given back on another thread: the
// text must be one nobody else can still read.
#include "text/backgroundrelease.h"
#include "text/backgroundwork.h"

#include <QTest>

class TestBackgroundRelease : public QObject {
    Q_OBJECT
private slots:
    void sharedTextStaysWhole();
    void borrowedCharactersStayWhole();
    void ownTextIsReleased();
};

namespace {

QString big_text()
{
    QString text(BackgroundRelease::MinimumCharacters + 12345, QLatin1Char('q'));
    text[0] = QLatin1Char('a');
    text[text.size() - 1] = QLatin1Char('z');
    return text;
}

} // namespace

void TestBackgroundRelease::sharedTextStaysWhole()
{
    const QString kept = big_text();
    BackgroundRelease::release(kept);   // a copy sharing kept's characters
    BackgroundWork::wait_for_all();
    QCOMPARE(kept.size(), BackgroundRelease::MinimumCharacters + 12345);
    QCOMPARE(kept.count(QLatin1Char('q')), kept.size() - 2);
    QVERIFY(kept.startsWith(QLatin1Char('a')) && kept.endsWith(QLatin1Char('z')));
}

void TestBackgroundRelease::borrowedCharactersStayWhole()
{
    // A text over characters it does not own (fromRawData) must leave them alone.
    const QString owner = big_text();
    BackgroundRelease::release(QString::fromRawData(owner.constData(), owner.size()));
    BackgroundWork::wait_for_all();
    QCOMPARE(owner.count(QLatin1Char('q')), owner.size() - 2);
}

void TestBackgroundRelease::ownTextIsReleased()
{
    // Run under the address sanitizer too: the other thread frees what it was given,
    // once, after reclaiming its pages.
    QString text = big_text();
    BackgroundRelease::release(std::move(text));
    BackgroundWork::wait_for_all();
    QString small(100, QLatin1Char('s'));
    BackgroundRelease::release(small);
    QCOMPARE(small, QString(100, QLatin1Char('s')));
}

QTEST_GUILESS_MAIN(TestBackgroundRelease)
#include "tst_backgroundrelease.moc"
