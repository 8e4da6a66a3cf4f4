/*
 * Runs align_lines on pairs of texts and holds its hunks to those git diff reports for the same
 * bytes, then checks the hunk fields, the line map and char_difference against fixed values. A
 * data function names the pairs, the test fetches one, gitHunks writes it to two files and turns
 * git's hunk headers into LineHunk values, and the two lists must be equal. Larger generated pairs
 * are matched twice, whole and with a low limit for cutting, and these two results must agree
 * before git is asked. The random texts come from fixed seeds, so a failing row fails again on the
 * next run.
 */
#include "compare/linealignment.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

// The line matching of the aligned comparison, held to git's own diff of the same two
// files with the same algorithm, and its alignment map and character difference.
class TestLineAlignment : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void matchesGitDiff_data();
    void matchesGitDiff();
    void cutIntoPiecesMatchesWhole_data();
    void cutIntoPiecesMatchesWhole();
    void hunkKindsAndCounts();
    void alignmentMapAcrossHunks();
    void charDifference_data();
    void charDifference();

private:
    QList<LineHunk> gitHunks(const QByteArray &left, const QByteArray &right, bool ignoreAll);
    // Holds the files a and b, which gitHunks writes anew on each call, so the two must not be
    // expected to outlive the next call.
    QTemporaryDir dir;
};

namespace {

// The range is half open and each line ends in a break: lines(0, 3, "x") gives "x 0\nx 1\nx 2\n".
// Equal numbers with another prefix give different lines, which the rows use for changed blocks.
QByteArray lines(int from, int to, const char *prefix = "line")
{
    QByteArray out;
    for (int i = from; i < to; ++i)
        out += QByteArray(prefix) + ' ' + QByteArray::number(i) + '\n';
    return out;
}

// A diff keeps the order of lines, so a function that changes places cannot be matched in both: it
// shows as lines removed at one place and added at another. The row built from this pair therefore
// leaves the number of hunks to git.
const QByteArray PythonV1 =
    "import os\n\n\ndef load(path):\n    with open(path) as f:\n        return f.read()\n\n\n"
    "def save(path, text):\n    with open(path, 'w') as f:\n        f.write(text)\n\n\n"
    "def main():\n    text = load('a.txt')\n    save('b.txt', text.upper())\n";
// save moved above load, a line changed in main, one added.
const QByteArray PythonV2 =
    "import os\n\n\ndef save(path, text):\n    with open(path, 'w') as f:\n        f.write(text)\n\n\n"
    "def load(path):\n    with open(path) as f:\n        return f.read()\n\n\n"
    "def main():\n    text = load('input.txt')\n    save('b.txt', text.upper())\n    print('done')\n";

} // namespace

// A skip here skips all test functions of the class, also those that never start git, such as
// charDifference.
void TestLineAlignment::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        QSKIP("git is not installed: the oracle is missing");
    QVERIFY(dir.isValid());
}

// Returns git's hunks in the form align_lines uses: line numbers from 0, and a start for an empty
// side that names the line after the gap. An empty list is also the answer for two files without a
// difference.
QList<LineHunk> TestLineAlignment::gitHunks(const QByteArray &left, const QByteArray &right, bool ignoreAll)
{
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
    // The QFile leaves scope at the end of each round, which flushes and closes it, so git reads
    // complete files afterwards.
    for (const auto &[path, bytes] : {std::pair{a, left}, std::pair{b, right}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
    }
    // The heuristic is set on the command line so that a user's git configuration cannot move the
    // hunks. --no-index compares two plain files outside a repository, and -U0 leaves out context
    // lines, without which close changes would share one header and the counts would include equal
    // lines.
    QStringList args{QStringLiteral("-c"), QStringLiteral("diff.indentHeuristic=true"), QStringLiteral("diff"),
                     QStringLiteral("--no-index"), QStringLiteral("--no-color"), QStringLiteral("--patience"),
                     QStringLiteral("-U0"), ignoreAll ? QStringLiteral("-w") : QStringLiteral("--ignore-space-at-eol"),
                     a, b};
    QProcess git;
    git.start(QStringLiteral("git"), args);
    // With --no-index git exits with 1 when the files differ, so a nonzero exit code is an
    // ordinary result here.
    git.waitForFinished(60000);
    const QString out = QString::fromUtf8(git.readAllStandardOutput());
    // Multiline mode lets ^ match at the start of each output line. Text lines of the diff begin
    // with + or -, so file contents cannot pass for a header.
    static const QRegularExpression header(QStringLiteral("^@@ -(\\d+)(?:,(\\d+))? \\+(\\d+)(?:,(\\d+))? @@"),
                                           QRegularExpression::MultilineOption);
    QList<LineHunk> hunks;
    for (auto it = header.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        LineHunk h;
        // Git leaves out a count of 1: "@@ -8 +8 @@" is one line on both sides, with start 7 after
        // the conversion below.
        h.left_count = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
        h.right_count = m.captured(4).isEmpty() ? 1 : m.captured(4).toInt();
        // Git counts lines from 1, but for an empty side it gives the line before the gap, which
        // is already the 0-based number of the line after it. "@@ -3,0 +4,2 @@" becomes left start
        // 3 with count 0 and right start 3 with count 2, an Added hunk.
        h.left_start = m.captured(1).toInt() - (h.left_count > 0 ? 1 : 0);
        h.right_start = m.captured(3).toInt() - (h.right_count > 0 ? 1 : 0);
        h.kind = h.left_count == 0 ? HunkKind::Added : h.right_count == 0 ? HunkKind::Removed : HunkKind::Changed;
        hunks.append(h);
    }
    return hunks;
}

void TestLineAlignment::matchesGitDiff_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<bool>("ignoreAll");
    QTest::addColumn<int>("expectedHunks");   // -1: whatever git finds, at least one

    const QByteArray body = lines(0, 40);
    QTest::newRow("same file") << body << body << false << 0;
    QTest::newRow("empty left") << QByteArray() << body << false << 1;
    QTest::newRow("empty right") << body << QByteArray() << false << 1;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << false << 0;
    QTest::newRow("moved functions") << PythonV1 << PythonV2 << false << -1;
    // Five neighbouring lines differ on both sides, left 10 to 14 against right 10 to 14, and must
    // come out as one Changed hunk, not as a removal and an addition.
    QTest::newRow("renamed block") << (lines(0, 10) + lines(0, 5, "def old") + lines(10, 20))
                                   << (lines(0, 10) + lines(0, 5, "def new") + lines(10, 20)) << false << 1;
    QTest::newRow("blank lines only") << QByteArray("a\nb\nc\n\nd\n") << QByteArray("a\n\nb\nc\nd\n\n\n") << false << -1;
    QTest::newRow("CR LF against LF") << QByteArray(body).replace("\n", "\r\n") << body << false << 0;
    QTest::newRow("CR LF and a change") << QByteArray(body).replace("\n", "\r\n")
                                        << QByteArray(body).replace("line 7\n", "line seven\n") << false << 1;
    QTest::newRow("no final line break") << body.chopped(1) << body << false << 0;
    QTest::newRow("no final break, last line changed") << body.chopped(1) << body.chopped(2) + "X\n" << false << 1;
    QTest::newRow("trailing white space only") << body << QByteArray(body).replace("\n", " \t\n") << false << 0;
    QTest::newRow("leading white space counts") << body << QByteArray(body).replace("line 3\n", "  line 3\n") << false << 1;
    QTest::newRow("inner white space ignored with all")
        << QByteArray("a b\nc\n") << QByteArray("a   b\n c\n") << true << 0;
    // Both lines differ once inner and leading space count, and as neighbours they make one hunk.
    QTest::newRow("inner white space counts without")
        << QByteArray("a b\nc\n") << QByteArray("a   b\n c\n") << false << 1;
    QTest::newRow("10,000 lines inserted at the top") << lines(0, 2000) << (lines(0, 10000, "new") + lines(0, 2000))
                                                      << false << 1;
    // Long common starts and ends are left out of the matching; these hold where a hunk
    // may slide across equal lines.
    QTest::newRow("line added inside a run of equal lines")
        << (QByteArray("x\n").repeated(500) + "end\n") << (QByteArray("x\n").repeated(501) + "end\n") << false << 1;
    // The blank line goes in after 150 copies, next to the blank that ends the last of them.
    // Either of the two could be called the added one, so the row passes only if align_lines picks
    // the same as git.
    QTest::newRow("blank line added between equal functions")
        << QByteArray("def f():\n    pass\n\n").repeated(300)
        << (QByteArray("def f():\n    pass\n\n").repeated(150) + "\n" + QByteArray("def f():\n    pass\n\n").repeated(150))
        << false << 1;
    QTest::newRow("clusters") << lines(0, 3000)
                              << (lines(0, 100) + lines(0, 3, "x") + lines(103, 900) + lines(950, 2000)
                                  + lines(0, 7, "ins") + lines(2000, 3000))
                              << false << 3;
}

void TestLineAlignment::matchesGitDiff()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(bool, ignoreAll);
    QFETCH(int, expectedHunks);
    const QList<LineHunk> expected = gitHunks(left, right, ignoreAll);
    // The oracle's own count is checked first. A git that does not run gives no hunks and fails
    // here in the rows that expect some, before the code under test is judged.
    if (expectedHunks >= 0)
        QCOMPARE(expected.size(), expectedHunks);
    else
        QVERIFY(!expected.isEmpty());
    AlignOptions options;
    options.ignore_all_space = ignoreAll;
    const QString leftText = QString::fromUtf8(left), rightText = QString::fromUtf8(right);
    QCOMPARE(align_lines(leftText, rightText, options).hunks, expected);
    // A document's raw text separates its lines with U+2029: the same matching.
    QString leftRaw = leftText, rightRaw = rightText;
    // Hunks hold line numbers, not characters, so the expected list stays valid for the other
    // separator.
    leftRaw.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    rightRaw.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    QCOMPARE(align_lines(leftRaw, rightRaw, options).hunks, expected);
}

namespace {

// Lines of code-like text, each unique by its number, with the blank and closing lines
// that repeat all through real files.
QByteArray code(int from, int to, const char *tag = "")
{
    // After a number divisible by 7 a closing and a blank line follow: code(0, 8) has 8 numbered
    // lines and 4 more, after 0 and after 7. A different tag changes the numbered lines but leaves
    // these repeated ones equal.
    QByteArray out;
    for (int i = from; i < to; ++i) {
        out += "    value_" + QByteArray::number(i) + " = compute(" + QByteArray::number(i) + ", \"" + tag + "\")\n";
        if (i % 7 == 0)
            out += "}\n\n";
    }
    return out;
}

// Changes in clusters through the text: a third changed, a third inserted, a third
// removed, as a seeded random walk.
QByteArray clustered(int lines, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray out;
    for (int i = 0; i < lines;) {
        // One step in 400 on average starts a cluster of 1 to 15 numbers, so 6000 numbers get
        // about 15 clusters.
        if (random.bounded(400) == 0) {
            const int size = 1 + int(random.bounded(15));
            switch (random.bounded(3)) {
            case 0:
                // The cluster may reach past the end of the text; qMin keeps the output inside it,
                // and i beyond the limit just ends the loop.
                out += code(i, qMin(i + size, lines), "changed");
                i += size;
                break;
            case 1:
                // i stays where it is, so nothing of the base text is lost and the next round
                // draws again for the same number.
                out += code(0, size, "inserted");
                break;
            default:
                i += size;
            }
        } else {
            out += code(i, i + 1);
            ++i;
        }
    }
    return out;
}

// Every line of the left side accounted for: the lines between hunks pair up one for one
// and are equal, and the hunks ascend on both sides without touching on both at once.
void verifyIsADiff(const QStringList &left, const QStringList &right, const LineAlignment &a)
{
    // l and r are the next lines not yet accounted for on the left and the right.
    int l = 0, r = 0;
    auto equalRun = [&](int untilLeft) {
        for (; l < untilLeft; ++l, ++r) {
            QVERIFY2(r < right.size(), "more equal lines on the left than on the right");
            // Trimming lets a CR or other space at the end of a line pass as equal, as the
            // matching does in the rows checked here.
            QCOMPARE(left.at(l).trimmed(), right.at(r).trimmed());
        }
    };
    for (const LineHunk &h : a.hunks) {
        QVERIFY(h.left_start >= l && h.right_start >= r);
        equalRun(h.left_start);
        // The equal run moved r as far as l, so r misses the hunk's right start if the gaps before
        // the hunk differ in length between the sides.
        QCOMPARE(r, h.right_start);
        l += h.left_count;
        r += h.right_count;
    }
    // The lines after the last hunk must pair up too, and end both sides together.
    equalRun(int(left.size()));
    QCOMPARE(r, int(right.size()));
}

QStringList splitLines(const QByteArray &text)
{
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    // A final break leaves an empty last entry that is no line: "a\nb\n" gives a and b. Only one
    // is removed, so a real blank line at the end stays.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

void TestLineAlignment::cutIntoPiecesMatchesWhole_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<bool>("ignoreAll");
    QTest::addColumn<bool>("mustCut");   // the pair has lines to cut at

    const QByteArray base = code(0, 6000);
    QTest::newRow("clusters") << base << clustered(6000, 7) << false << true;
    QTest::newRow("clusters, other seed") << base << clustered(6000, 11) << false << true;
    QTest::newRow("10,000 lines inserted at the top, and clusters")
        << base << (code(0, 10000, "new") + clustered(6000, 3)) << false << true;
    QTest::newRow("a block moved from the start to the end")
        << base << (code(1000, 6000) + code(0, 1000)) << false << true;
    QTest::newRow("a block moved within")
        << base << (code(0, 1000) + code(3000, 4000) + code(1000, 3000) + code(4000, 6000)) << false << true;
    // The tag differs on all numbered lines, so only the repeated closing and blank lines are
    // equal.
    QTest::newRow("every line different") << base << code(0, 6000, "x") << false << false;
    QTest::newRow("every line different but one")
        << base << (code(0, 3000, "x") + code(3000, 3001) + code(3001, 6000, "x")) << false << false;
    QTest::newRow("blank lines added everywhere")
        << base << QByteArray(base).replace("}\n\n", "}\n\n\n") << false << false;
    QTest::newRow("CR LF on one side, clusters")
        << QByteArray(base).replace("\n", "\r\n") << clustered(6000, 5) << false << true;
    // Common ends of more lines than are checked on one thread.
    const QByteArray long_ = code(0, 140000);
    QTest::newRow("a long common end") << long_ << ("changed\n" + long_.sliced(long_.indexOf('\n') + 1)) << false
                                       << false;
    QTest::newRow("a long common end, CR LF on one side")
        << QByteArray(long_).replace("\n", "\r\n") << (long_ + "added\n") << false << false;
    QTest::newRow("white space changes, ignored")
        << base << QByteArray(clustered(6000, 9)).replace(" = ", "=") << true << true;
}

void TestLineAlignment::cutIntoPiecesMatchesWhole()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(bool, ignoreAll);
    QFETCH(bool, mustCut);
    const QString leftText = QString::fromUtf8(left), rightText = QString::fromUtf8(right);
    AlignOptions whole;
    whole.ignore_all_space = ignoreAll;
    // With the limit at the largest int the pair stays in one piece, which the check of pieces
    // below confirms.
    whole.split_lines = std::numeric_limits<int>::max();
    AlignOptions cut = whole;
    cut.split_lines = 1000;
    cut.threads = 4;
    const LineAlignment wholeResult = align_lines(leftText, rightText, whole);
    const LineAlignment cutResult = align_lines(leftText, rightText, cut);
    QCOMPARE(wholeResult.pieces, 1);
    // mustCut false does not forbid cutting, it only makes no demand. Where it is true, the row
    // would prove nothing about joining pieces if the pair stayed whole.
    if (mustCut)
        QVERIFY2(cutResult.pieces > 2, "the pair was not cut into pieces");
    QCOMPARE(cutResult.hunks, wholeResult.hunks);
    QCOMPARE(cutResult.left_starts, wholeResult.left_starts);
    QCOMPARE(cutResult.right_starts, wholeResult.right_starts);
    // And both are what git finds for the two files.
    QCOMPARE(cutResult.hunks, gitHunks(left, right, ignoreAll));
    if (!ignoreAll) {
        // (With all white space ignored, equal lines need not look equal.)
        verifyIsADiff(splitLines(left), splitLines(right), cutResult);
    }
}

void TestLineAlignment::hunkKindsAndCounts()
{
    const LineAlignment a = align_lines(u"keep\nold\nkeep2\ngone\nkeep3\nkeep4", u"keep\nnew\nkeep2\nkeep3\nadded\nkeep4\n");
    QCOMPARE(a.left_lines, 6);
    QCOMPARE(a.right_lines, 6);   // the final empty line takes no part
    const QList<LineHunk> expected{{1, 1, 1, 1, HunkKind::Changed},
                                   {3, 1, 3, 0, HunkKind::Removed},
                                   {5, 0, 4, 1, HunkKind::Added}};
    QCOMPARE(a.hunks, expected);
    QCOMPARE(a.count(HunkKind::Added), 1);
    QCOMPARE(a.left_starts.size(), 7);
    QCOMPARE(a.left_starts.at(1), 5);
}

void TestLineAlignment::alignmentMapAcrossHunks()
{
    // Left: 10 lines; right: 3 lines inserted before left line 2, left lines 5-6 removed,
    // left line 8 changed into two lines.
    QString left, right;
    for (int i = 0; i < 10; ++i)
        left += QStringLiteral("l%1\n").arg(i);
    right = u"l0\nl1\nn1\nn2\nn3\nl2\nl3\nl4\nl7\nc8a\nc8b\nl9\n"_qs;
    const LineAlignment a = align_lines(left, right);
    QCOMPARE(a.hunks.size(), 3);
    const int toRight[] = {0, 1, 5, 6, 7, 8, 8, 8, 9, 11};
    for (int line = 0; line < 10; ++line)
        QCOMPARE(a.right_line_for(line), toRight[line]);
    // The other way: the inserted lines stand beside the line after the gap.
    QCOMPARE(a.left_line_for(3), 2);
    QCOMPARE(a.left_line_for(8), 7);
    QCOMPARE(a.left_line_for(10), 8);
    QCOMPARE(a.left_line_for(11), 9);
}

void TestLineAlignment::charDifference_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("leftMarked");    // the differing characters, "|" between ranges
    QTest::addColumn<QString>("rightMarked");
    QTest::newRow("one word") << "text = load('a.txt')" << "text = load('input.txt')" << "a" << "input";
    QTest::newRow("two places") << "x = 1 + 2" << "y = 1 + 3" << "x|2" << "y|3";
    QTest::newRow("added at end") << "print(a)" << "print(a, b)" << "" << ", b";
    QTest::newRow("all different") << "abc" << "xyz" << "abc" << "xyz";
    QTest::newRow("empty left") << "" << "new" << "" << "new";
    // The two lines share single letters, yet no scattered matches are wanted: both sides must
    // come back as one whole range.
    QTest::newRow("unrelated lines marked whole")
        << "for key, value in extra.items():" << "out.update(extra)"
        << "for key, value in extra.items():" << "out.update(extra)";
}

void TestLineAlignment::charDifference()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, leftMarked);
    QFETCH(QString, rightMarked);
    const CharDifference d = char_difference(left, right);
    // Ranges are position and length: {0, 1} and {8, 1} on "x = 1 + 2" give "x|2".
    auto marked = [](const QString &text, const QList<QPair<int, int>> &ranges) {
        QStringList parts;
        for (const auto &[at, length] : ranges)
            parts << text.mid(at, length);
        return parts.join(QLatin1Char('|'));
    };
    QCOMPARE(marked(left, d.left), leftMarked);
    QCOMPARE(marked(right, d.right), rightMarked);
    // Over the budget the differing middles are marked whole, never character by character.
    const CharDifference whole = char_difference(left, right, 0);
    // The row with two places has two ranges a side above and must come down to at most one here.
    // A side with nothing of its own may have none.
    QVERIFY(whole.left.size() <= 1 && whole.right.size() <= 1);
}

// A core application is enough, as nothing here uses widgets or a display. The include below
// brings in moc's output, needed because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestLineAlignment)
#include "tst_linealignment.moc"
