/*
 * Exercises a CodeEditor as a live widget: each test builds its own editor, fills it with text,
 * sends it keys, mouse events or direct calls, and compares the resulting geometry, pixels, text
 * or signals. Ruler tests render the line number area into an image and judge the pixels, while
 * the rest read the editor's members directly. Tests that depend on layout, scrolling or focus
 * first show the editor and wait for the window, and let pending events run before they measure.
 * No editor is shared between tests, so they don't depend on one another's order.
 */
#include "editor/codeeditor.h"
#include "editor/documentnotice.h"
#include "editor/linenumberarea.h"
#include "support/showneditor.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWheelEvent>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace QTest {
// QCOMPARE calls this to print both rows when a comparison fails. The text has to be a qstrdup
// copy, because QTest frees it with delete[].
template <> char *toString(const RulerRow &row)
{
    return qstrdup(QByteArray("RulerRow(y=" + QByteArray::number(row.y) + ", index="
                              + QByteArray::number(row.index) + ")"));
}
} // namespace QTest

namespace {

// "0\n1\n2..." with count lines.
QString numbered_text(int count)
{
    // Joining puts no newline at the end, so a count of 3 gives "0\n1\n2" and exactly three
    // blocks. A count of 0 gives an empty string. The text of a line is its zero-based block
    // number, one less than the number the ruler shows for it when nothing wraps.
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString::number(i);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// QTest runs the private slots as tests, and a slot whose name ends in _data supplies the rows for
// the test it is named after.
class TestCodeEditor : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row. The negative lookahead matches every message that
    // doesn't begin with "This plugin does not support", so any other warning fails the running
    // test. It is set here because QTest forgets such patterns when a test function ends.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support).*"))); }
    void bigDocumentOutlivesItsEditorOnlyBriefly_data();
    void bigDocumentOutlivesItsEditorOnlyBriefly();
    void rulerWidth_data();
    void rulerWidth();
    void firstRulerRow_data();
    void firstRulerRow();
    void rulerPaintsRowsPastTheLastLine();
    void rulerNumbersWrappedRows();
    void rulerDrawsWhatDrawTextWould();
    void rulerFollowsScrollAndFont();
    void sideWidgetsStayClearOfTheHorizontalBar();
    void rulerRepaintsOnlyWhenItsNumbersMove();
    void leftScrollBarFollowsBothWays();
    void leftScrollBarKeepsInStep_data();
    void leftScrollBarKeepsInStep();
    void leftTrackClickScrollsForward();
    void noticeStripSitsAboveTheText();
    void diffMarksFollowKeyboardScrolls();
    void keys_data();
    void keys();
    void backspaceAtStartNeverReachesBaseClass();
    void layersPaintInOrder();
    void readOnlyKeepsOnlyLayers();
    void clearAllFormattingKeepsModifiedFlag();
    void reportsWhatHappensThroughSignals();
};

void TestCodeEditor::rulerWidth_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("digits");
    // An empty document still has one block, so the ruler needs room for one digit.
    QTest::newRow("empty document") << 0 << 1;
    QTest::newRow("one line") << 1 << 1;
    QTest::newRow("nine lines") << 9 << 1;
    // The width follows the highest line number, not the text: here the last line reads "9" but is
    // numbered 10.
    QTest::newRow("tenth line adds a digit") << 10 << 2;
    QTest::newRow("ninety-nine lines") << 99 << 2;
    QTest::newRow("hundredth line") << 100 << 3;
}

void TestCodeEditor::rulerWidth()
{
    QFETCH(int, lines);
    QFETCH(int, digits);
    CodeEditor editor;
    editor.setPlainText(numbered_text(lines));
    // The digits are measured as nines in the editor's own font, so the expected width holds for
    // whatever font the platform supplies.
    const int nine = editor.fontMetrics().horizontalAdvance(QLatin1Char('9'));
    // With a 9 that is 8 px wide, two digits give 4 + 2 * 8 + 12 = 32 px.
    QCOMPARE(editor.line_number_area_width(), 4 + digits * nine + 12);
    QCOMPARE(editor._line_area->sizeHint().width(), editor.line_number_area_width());
    // The viewport starts after the left scroll bar and the ruler.
    QCOMPARE(editor.viewport()->geometry().left() - editor.contentsRect().left(),
             editor.line_number_area_width() + CodeEditor::LeftScrollWidth);
}

void TestCodeEditor::firstRulerRow_data()
{
    // The values streamed into a row must have exactly the column's type, which is why whole
    // numbers in this column are written as 0.0 or -25.0.
    QTest::addColumn<qreal>("top");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("height");
    QTest::addColumn<RulerRow>("expected");
    QTest::newRow("block top at the view's edge") << 0.0 << 0 << 16 << RulerRow{0, 0};
    // The fraction is dropped, so 3.7 gives y = 3, and no row is skipped because the block starts
    // inside the view.
    QTest::newRow("block top below the edge") << 3.7 << 4 << 16 << RulerRow{3, 4};
    // Rows of this block start at -25, -9 and 7. The first one that starts inside the view is at
    // 7, two rows into block 9, hence index 11.
    QTest::newRow("wrapped line 10, top 25 px above") << -25.0 << 9 << 16 << RulerRow{7, 11};
    // -0.6 is cut towards zero, so the block counts as starting at the edge and its own first row
    // is returned.
    QTest::newRow("less than a pixel above") << -0.6 << 5 << 16 << RulerRow{0, 5};
    // -32 + 2 * 16 lands exactly on 0. A row that starts on the edge is the answer, not the one
    // after it.
    QTest::newRow("exactly two rows above") << -32.0 << 2 << 16 << RulerRow{0, 4};
    QTest::newRow("part of a row above") << -5.0 << 0 << 16 << RulerRow{11, 1};
    // The cut to whole pixels comes before the rows are counted: -16.5 becomes -16, one row
    // further is 0, and the index is 8. Counting from -16.5 itself would have skipped two rows and
    // given index 9.
    QTest::newRow("just over one row above") << -16.5 << 7 << 16 << RulerRow{0, 8};
}

void TestCodeEditor::firstRulerRow()
{
    QFETCH(qreal, top);
    QFETCH(int, block);
    QFETCH(int, height);
    QFETCH(RulerRow, expected);
    QCOMPARE(LineNumberArea::first_row(top, block, height), expected);
}

namespace {

// Rows of the picture that hold at least one pixel of the numbers' colour.
QList<int> inked_rows(const QImage &image, QColor background)
{
    // Any difference from the background counts, including the faint edge of an antialiased glyph.
    // The break keeps each y in the list once, in rising order.
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != background) {
                rows << y;
                break;
            }
        }
    }
    return rows;
}

// Paints the ruler off screen at its current size. The black fill makes any area the ruler leaves
// unpainted stand out from its light background.
QImage render_ruler(CodeEditor &editor)
{
    QImage image(editor._line_area->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    editor._line_area->render(&image);
    return image;
}

} // namespace

void TestCodeEditor::rulerPaintsRowsPastTheLastLine()
{
    CodeEditor editor;
    QVERIFY(show_with_text(editor, QSize(300, 400), QStringLiteral("a\nb\nc")));
    const QImage image = render_ruler(editor);
    const int h = editor.fontMetrics().height();
    const QList<int> rows = inked_rows(image, QColor(240, 240, 240));
    // A number is drawn in every row band of the ruler, also below the third line.
    const int bands = editor._line_area->height() / h;
    // Only three lines have text, so with more than five bands some of them surely lie below the
    // last line.
    QVERIFY(bands > 5);
    for (int band = 0; band < bands; ++band) {
        // A band is half open: with h = 16, band 1 covers y from 16 to 31, so no pixel row is
        // counted for two numbers.
        const bool inked = std::any_of(rows.begin(), rows.end(),
                                       [&](int y) { return y >= band * h && y < (band + 1) * h; });
        QVERIFY2(inked, qPrintable(QStringLiteral("no number in row %1").arg(band)));
    }
    // Had the background stayed black, every band would have counted as inked and the loop above
    // would prove nothing. This corner is left of the right-aligned numbers, so it shows the plain
    // background.
    QCOMPARE(image.pixelColor(1, 1), QColor(240, 240, 240));
}

namespace {

// Opens up the geometry the ruler paints from.
class ProbeEditor : public CodeEditor {
public:
    // contentOffset turns the block's geometry into viewport coordinates. The result is negative
    // when the top of the first visible block has been scrolled out of view.
    qreal first_block_top() const
    {
        return blockBoundingGeometry(firstVisibleBlock()).translated(contentOffset()).top();
    }
    int first_visible() const { return firstVisibleBlock().blockNumber(); }
};

} // namespace

void TestCodeEditor::rulerNumbersWrappedRows()
{
    // A first line wrapped onto several rows gets one number per row: after scrolling
    // one row into it, the ruler's top row carries 2 and the block is still the first.
    ProbeEditor editor;
    editor.resize(220, 300);
    editor.setWordWrapMode(QTextOption::WordWrap);
    // 400 words make 2000 characters in one block, far more than fits in a row of a 220 px wide
    // editor, so the block wraps many times.
    editor.setPlainText(QStringLiteral("word ").repeated(400) + QStringLiteral("\nsecond"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(editor.document()->firstBlock().layout()->lineCount() >= 3);
    // The scroll range depends on the layout, which may settle only after the window is exposed,
    // so the check polls.
    QTRY_VERIFY(editor.verticalScrollBar()->maximum() >= 1);
    // QPlainTextEdit scrolls by visual rows, not by blocks, so a value of 1 hides one row of the
    // wrapped line and leaves the first block as the first visible one.
    editor.verticalScrollBar()->setValue(1);
    QCOMPARE(editor.first_visible(), 0);
    const int h = editor.fontMetrics().height();
    const qreal top = editor.first_block_top();
    QVERIFY2(top < 0, qPrintable(QString::number(top)));
    const RulerRow row = LineNumberArea::first_row(top, 0, h);
    // The index counts from zero and the ruler draws index + 1, so the second row of the document
    // carries the number 2.
    QCOMPARE(row.index + 1, 2);
    QVERIFY(row.y >= 0 && row.y < h);
}

namespace {

// The ruler as plain drawText would paint it, row by row, for comparison.
QImage reference_ruler(CodeEditor &editor, const RulerRow &row)
{
    // The colours, the font and the 8 px kept free at the right have to match the ruler's own
    // painting, since the caller compares the two images pixel by pixel.
    QImage image(editor._line_area->size(), QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(80, 80, 80));
    painter.setFont(editor.font());
    const int h = editor.fontMetrics().height();
    int index = row.index;
    // Numbers go on to the foot of the image, whether or not the document has that many lines,
    // just as the ruler does.
    for (int y = row.y; y < image.height(); y += h, ++index)
        painter.drawText(QRect(0, y, image.width() - 8, h), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(index + 1));
    return image;
}

} // namespace

void TestCodeEditor::rulerDrawsWhatDrawTextWould()
{
    ProbeEditor editor;
    QVERIFY(show_with_text(editor, QSize(300, 400), numbered_text(2000)));
    // Each of these short lines takes one row, so the scroll value equals the first visible block
    // number and the top number drawn is 1235.
    editor.verticalScrollBar()->setValue(1234);
    const RulerRow row = LineNumberArea::first_row(editor.first_block_top(), editor.first_visible(),
                                                   editor.fontMetrics().height());
    QCOMPARE(row.index, 1234);
    const QImage drawn = render_ruler(editor);
    const QImage expected = reference_ruler(editor, row);
    // Same glyphs in the same places; allow for antialiasing of an edge pixel here and there.
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differing += drawn.pixel(x, y) != expected.pixel(x, y);
    // Half a percent of the pixels may differ: a ruler of 50 by 380 px has 19000 pixels and may
    // differ in 95. Numbers shifted by a row or drawn in another font should go well past that.
    QVERIFY2(differing <= drawn.width() * drawn.height() / 200,
             qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
}

void TestCodeEditor::rulerFollowsScrollAndFont()
{
    // The ruler reuses its last picture while nothing it shows has changed: a scroll or a
    // new font must give the picture a fresh editor would paint in the same place.
    ProbeEditor editor;
    QVERIFY(show_with_text(editor, QSize(300, 300), numbered_text(500)));
    const QImage top = render_ruler(editor);
    editor.verticalScrollBar()->setValue(40);
    const QImage scrolled = render_ruler(editor);
    // A picture wrongly reused after the scroll would be equal to the first one.
    QVERIFY(top != scrolled);
    const RulerRow row = LineNumberArea::first_row(editor.first_block_top(), editor.first_visible(),
                                                   editor.fontMetrics().height());
    QCOMPARE(row.index, 40);

    QFont bigger = editor.font();
    bigger.setPointSize(bigger.pointSize() + 6);
    editor.setFont(bigger);
    // Lets the ruler take its new width for the larger font before it is rendered.
    QCoreApplication::processEvents();
    const QImage larger = render_ruler(editor);
    ProbeEditor fresh;
    // The font is set before this editor is first shown, so its picture can't be left over from a
    // smaller font.
    fresh.setFont(bigger);
    QVERIFY(show_with_text(fresh, QSize(300, 300), numbered_text(500)));
    // Both editors must start at the same line, or the images would differ for a reason that has
    // nothing to do with the font.
    fresh.verticalScrollBar()->setValue(editor.verticalScrollBar()->value());
    QCOMPARE(larger, render_ruler(fresh));
}

void TestCodeEditor::sideWidgetsStayClearOfTheHorizontalBar()
{
    CodeEditor editor;
    QVERIFY(show_with_text(editor, QSize(300, 300), numbered_text(500)));
    // The horizontal bar spans the editor's whole width; the left bar (its down arrow
    // at its foot) and the ruler's last row end above it.
    const QWidget *bar = editor.horizontalScrollBar();
    // The scroll bar sits inside a container widget of the scroll area, so its own position isn't
    // in editor coordinates and has to be mapped.
    const int barTop = bar->mapTo(&editor, QPoint(0, 0)).y();
    QVERIFY(bar->mapTo(&editor, QPoint(0, 0)).x() <= editor._left_scroll->x());
    // QRect::bottom() is the last row inside the rectangle, so bottom + 1 is the first row below
    // it. Equality means the widgets touch, with neither gap nor overlap.
    QCOMPARE(editor._left_scroll->geometry().bottom() + 1, barTop);
    QCOMPARE(editor._line_area->geometry().bottom() + 1, barTop);
    QCOMPARE(editor._left_scroll->geometry().top(), editor.viewport()->geometry().top());
    QCOMPARE(editor._line_area->height(), editor.viewport()->height());
    // Nothing of the ruler is hidden, so an update repaints all of it.
    QCOMPARE(editor.ruler_update_region(), QRegion(editor._line_area->rect()));
}

namespace {

// Counts the paint events of the widget it is installed on. It returns false, so the widget still
// gets each event and paints as usual.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

void TestCodeEditor::rulerRepaintsOnlyWhenItsNumbersMove()
{
    CodeEditor editor;
    QVERIFY(show_with_text(editor, QSize(300, 200), numbered_text(300)));
    // Declared after the editor, so it is destroyed first, and Qt drops a destroyed event filter
    // by itself.
    PaintCounter counter;
    editor._line_area->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;
    // Typing within the view leaves every number where it was.
    editor.moveCursor(QTextCursor::End);
    // Moving the cursor to the end scrolled the view, so it is brought back to the top. The
    // repaints this causes are let through and the counter is reset before the typing starts.
    editor.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    counter.paints = 0;
    // Block 2 is already in view, so placing the cursor there doesn't scroll. The typing then adds
    // no line and no digit, and the ruler has no reason to repaint.
    QTextCursor cursor(editor.document()->findBlockByNumber(2));
    editor.setTextCursor(cursor);
    QTest::keyClicks(&editor, QStringLiteral("xyz"));
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);
    // A scroll moves them: the ruler is painted again.
    editor.verticalScrollBar()->setValue(7);
    // Paint events arrive through the event loop after the scroll, so this waits for one and
    // doesn't expect it at once.
    QTRY_VERIFY(counter.paints > 0);
}

void TestCodeEditor::leftScrollBarFollowsBothWays()
{
    ProbeEditor editor;
    QVERIFY(show_with_text(editor, QSize(300, 200), numbered_text(500)));
    QScrollBar *normal = editor.verticalScrollBar();
    QCOMPARE(editor._left_scroll->maximum(), normal->maximum());
    // Makes sure there is a range worth scrolling, so that the values set below aren't simply cut
    // back to a small maximum.
    QVERIFY(normal->maximum() > 100);
    // Tested from the left bar to the normal bar first, then the other way round, since a link in
    // one direction would pass only half of this.
    editor._left_scroll->setValue(120);
    QCOMPARE(normal->value(), 120);
    QCOMPARE(editor.first_visible(), 120);
    normal->setValue(42);
    QCOMPARE(editor._left_scroll->value(), 42);
    QCOMPARE(editor._left_scroll->width(), CodeEditor::LeftScrollWidth);
}

namespace {

// The ways in which the view can come to move or its scroll range to change. Each entry has one
// case in take_road and one row in leftScrollBarKeepsInStep_data, so a new entry needs both.
enum class Road { Down, PageDown, CtrlEnd, CtrlHomeAfterEnd, Wheel, DragNormalBar, DragLeftBar, Programmatic,
                  CursorMovedInCode, DocumentGrows, Resize };

// Asks the style where the thumb is, in the bar's own coordinates. The option is filled in by hand
// from the bar's public values, because QScrollBar's initStyleOption is protected.
QPoint slider_centre(QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
}

// Pressing on the centre of the thumb grabs it, whereas a press in the track would page instead.
// The move goes in four steps, as a hand would: a dy of 60 passes 15, 30, 45 and 60.
void drag_slider(QScrollBar *bar, int dy)
{
    const QPoint from = slider_centre(bar);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(bar, from + QPoint(0, dy * step / 4));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, dy));
}

// Plays one road on a shown editor. Each case must leave the normal bar above 0, because the
// caller checks that the view really moved.
void take_road(CodeEditor &editor, Road road)
{
    switch (road) {
    case Road::Down:
        // 60 lines are more than a view 300 px high can show, so the cursor leaves it and the view
        // has to follow.
        for (int i = 0; i < 60; ++i)
            QTest::keyClick(&editor, Qt::Key_Down);
        break;
    case Road::PageDown:
        QTest::keyClick(&editor, Qt::Key_PageDown);
        QTest::keyClick(&editor, Qt::Key_PageDown);
        break;
    case Road::CtrlEnd:
        QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
        break;
    case Road::CtrlHomeAfterEnd:
        QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&editor, Qt::Key_Down);
        QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
        // Ctrl+Home puts the view back at 0, so a page down follows to leave a value that can be
        // told from an untouched bar.
        QTest::keyClick(&editor, Qt::Key_PageDown);
        break;
    case Road::Wheel: {
        const QPoint at = editor.viewport()->rect().center();
        // Qt reports 120 for one notch of a wheel, so -360 is three notches towards the end of the
        // document. The event goes to the viewport, where wheel events over the text arrive.
        QWheelEvent wheel(at, editor.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor.viewport(), &wheel);
        break;
    }
    case Road::DragNormalBar:
        drag_slider(editor.verticalScrollBar(), 60);
        break;
    case Road::DragLeftBar:
        drag_slider(editor._left_scroll, 60);
        break;
    case Road::Programmatic:
        editor.verticalScrollBar()->setValue(333);
        break;
    case Road::CursorMovedInCode: {
        QTextCursor cursor(editor.document()->findBlockByNumber(900));
        editor.setTextCursor(cursor);
        editor.ensureCursorVisible();
        break;
    }
    case Road::DocumentGrows:
        QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
        // With the cursor at the end, each Return adds a line, so the maximum and the value change
        // together, 30 times.
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(&editor, Qt::Key_Return);
        break;
    case Road::Resize:
        QTest::keyClick(&editor, Qt::Key_PageDown);
        // A shorter view fits fewer lines, which changes the page step and the maximum as well as
        // the height of the left bar. The page down before it makes the value non-zero.
        editor.resize(editor.width(), editor.height() - 90);
        break;
    }
    // Updates put off to the event loop have to be done before the caller compares the two bars.
    QCoreApplication::processEvents();
}

} // namespace

void TestCodeEditor::leftScrollBarKeepsInStep_data()
{
    QTest::addColumn<Road>("road");
    QTest::newRow("Down past the view") << Road::Down;
    QTest::newRow("PageDown") << Road::PageDown;
    QTest::newRow("Ctrl+End") << Road::CtrlEnd;
    QTest::newRow("Ctrl+Home after Ctrl+End") << Road::CtrlHomeAfterEnd;
    QTest::newRow("wheel over the text") << Road::Wheel;
    QTest::newRow("dragging the normal bar") << Road::DragNormalBar;
    QTest::newRow("dragging the left bar") << Road::DragLeftBar;
    QTest::newRow("setValue on the normal bar") << Road::Programmatic;
    QTest::newRow("cursor placed by code") << Road::CursorMovedInCode;
    QTest::newRow("document grows at its end") << Road::DocumentGrows;
    QTest::newRow("editor made shorter") << Road::Resize;
}

void TestCodeEditor::leftScrollBarKeepsInStep()
{
    QFETCH(Road, road);
    CodeEditor editor;
    QVERIFY(show_with_text(editor, QSize(400, 300), numbered_text(10000)));
    editor.setFocus();
    take_road(editor, road);
    QScrollBar *normal = editor.verticalScrollBar();
    QScrollBar *left = editor._left_scroll;
    // Without movement both bars would rest at 0 and the comparisons below would pass without
    // testing anything.
    QVERIFY(normal->value() > 0);
    QCOMPARE(left->value(), normal->value());
    QCOMPARE(left->minimum(), normal->minimum());
    QCOMPARE(left->maximum(), normal->maximum());
    // Same page step, so the two thumbs are the same size.
    QCOMPARE(left->pageStep(), normal->pageStep());
    QCOMPARE(left->singleStep(), normal->singleStep());
    QCOMPARE(left->height(), editor.viewport()->height());
}

void TestCodeEditor::leftTrackClickScrollsForward()
{
    CodeEditor editor;
    QVERIFY(show_with_text(editor, QSize(400, 300), numbered_text(10000)));
    editor.setFocus();
    // Moves the thumb away from the top, so the click is tested from the middle of a scrolled
    // document.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&editor, Qt::Key_PageDown);
    QCoreApplication::processEvents();
    QScrollBar *normal = editor.verticalScrollBar();
    const int before = normal->value();
    QVERIFY(before > 0);
    // Just below the left bar's thumb, in its track.
    const QPoint below = slider_centre(editor._left_scroll) + QPoint(0, 30);
    QTest::mouseClick(editor._left_scroll, Qt::LeftButton, Qt::NoModifier, below);
    QCoreApplication::processEvents();
    QVERIFY2(normal->value() > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(normal->value())));
    QCOMPARE(editor._left_scroll->value(), normal->value());
}

void TestCodeEditor::diffMarksFollowKeyboardScrolls()
{
    CodeEditor editor;
    editor.resize(400, 300);
    editor.setPlainText(numbered_text(10000));
    QList<QPair<int, int>> lines;
    // Each entry is a start position and a length. A block's length includes its separator, so 1
    // is taken off: the line "10" has length 3 and gives 2 characters. The selection therefore
    // ends inside its own line.
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next())
        lines.append({block.position(), block.length() - 1});
    QTextCharFormat format;
    format.setBackground(QColor(255, 255, 0, 220));
    editor._diff_highlights.set(lines, format);
    editor.highlight_current_line();
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // The marks the view is given are those of the lines it shows now.
    const int shown = editor.cursorForPosition(QPoint(4, 4)).blockNumber();
    // Confirms that Ctrl+End scrolled far down, so marks worked out for the top of the document
    // can't pass for the right ones.
    QVERIFY(shown > 9000);
    bool markOnShownLine = false;
    // The current line layer has no selection, so hasSelection leaves only real marks. One mark on
    // the top shown line is enough.
    for (const QTextEdit::ExtraSelection &selection : editor.extraSelections())
        markOnShownLine |= selection.cursor.hasSelection() && selection.cursor.block().blockNumber() == shown;
    QVERIFY(markOnShownLine);
}

void TestCodeEditor::noticeStripSitsAboveTheText()
{
    CodeEditor editor;
    QVERIFY(show_with_text(editor, QSize(400, 300), numbered_text(200)));
    // Kept to prove later that dismissing the notice restores exactly this geometry.
    const QRect textBefore = editor.viewport()->geometry();
    // Repeated six times, the message is far too long for one row of an editor 400 px wide.
    DocumentNotice *notice = editor.show_notice(QStringLiteral("Opening removed 3 control characters. ")
                                                    .repeated(6));
    QCoreApplication::processEvents();
    QVERIFY(notice->isVisible());
    // Across the top, over the left bar, the ruler and the text, not over the normal bar.
    QCOMPARE(notice->geometry().top(), editor.contentsRect().top());
    QCOMPARE(notice->geometry().left(), editor.contentsRect().left());
    QCOMPARE(notice->geometry().right(), editor.viewport()->geometry().right());
    QVERIFY(notice->height() > 20);
    QCOMPARE(editor.viewport()->geometry().top(), notice->geometry().bottom() + 1);
    QCOMPARE(editor._line_area->y(), editor.viewport()->y());
    QCOMPARE(editor._left_scroll->y(), editor.viewport()->y());
    // The strip takes height from the text but no width.
    QCOMPARE(editor.viewport()->width(), textBefore.width());
    // A bigger text font leaves the notice in the application's font.
    const QFont start = editor.font();
    QFont big = start;
    big.setPointSize(big.pointSize() + 12);
    editor.setFont(big);
    QCOMPARE(notice->font().pointSize(), QApplication::font().pointSize());
    // The font also sets the ruler's width, so the old one must be back before the viewport is
    // compared with textBefore.
    editor.setFont(start);
    QCoreApplication::processEvents();
    // The dismiss button gives the room back, without taking the keyboard.
    editor.setFocus();
    QTest::mouseClick(notice->dismiss_button(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(!notice->isVisible());
    QCOMPARE(editor.viewport()->geometry(), textBefore);
    QCOMPARE(editor._line_area->y(), textBefore.top());
    QVERIFY(editor.hasFocus());
}

void TestCodeEditor::keys_data()
{
    // Anchor and position count UTF-16 units, and equal values mean there is no selection. Key and
    // modifiers travel as plain ints and are cast back to Qt's types in keys().
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    // Tab inserts four spaces wherever it is pressed. From column 2 it goes to column 6, not to
    // the next multiple of four.
    QTest::newRow("tab in the middle of a line") << "abcd" << 2 << 2 << int(Qt::Key_Tab) << 0 << "ab    cd";
    QTest::newRow("tab replaces the selection") << "abcd" << 1 << 3 << int(Qt::Key_Tab) << 0 << "a    d";
    QTest::newRow("backspace deletes one character") << "abcd" << 3 << 3 << int(Qt::Key_Backspace) << 0 << "abd";
    // Spaces are deleted one at a time, so Backspace doesn't undo a whole Tab.
    QTest::newRow("backspace deletes one of four spaces") << "    x" << 4 << 4 << int(Qt::Key_Backspace) << 0 << "   x";
    QTest::newRow("backspace with a selection") << "abcd" << 1 << 3 << int(Qt::Key_Backspace) << 0 << "ad";
    QTest::newRow("ctrl+backspace goes to the base class") << "one two" << 7 << 7
                                                           << int(Qt::Key_Backspace)
                                                           << int(Qt::ControlModifier) << "one ";
    // The four UTF-8 bytes make one character that takes two UTF-16 units, so the text has length
    // 3 and the cursor stands at 3. Expecting "a" means that both units go with one key press.
    QTest::newRow("backspace after an astral character removes one unit")
        << QString::fromUtf8("a\xF0\x9F\x98\x80") << 3 << 3 << int(Qt::Key_Backspace) << 0 << "a";
}

void TestCodeEditor::keys()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    CodeEditor editor;
    editor.setPlainText(text);
    QTextCursor cursor = editor.textCursor();
    // The first call moves anchor and position together, and the second leaves the anchor behind.
    // Anchor 1 and position 3 in "abcd" select "bc".
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    QTest::keyClick(&editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // deletePreviousChar removes a whole surrogate pair; what counts is one character.
    QCOMPARE(editor.toPlainText(), expected);
}


void TestCodeEditor::backspaceAtStartNeverReachesBaseClass()
{
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("abc"));
    editor.moveCursor(QTextCursor::Start);
    // Starts from an unmodified document, so a flag set afterwards could only come from the key
    // press.
    editor.document()->setModified(false);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QCOMPARE(editor.toPlainText(), QStringLiteral("abc"));
    QVERIFY(!editor.document()->isModified());
    // setPlainText clears the undo history, so 0 steps shows that Backspace at the start added
    // none, not even an empty one.
    QCOMPARE(editor.document()->availableUndoSteps(), 0);
}

void TestCodeEditor::layersPaintInOrder()
{
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("line one\nline two"));
    QTextCharFormat search;
    search.setBackground(QColor(255, 255, 0, 180));
    QTextCharFormat diff;
    diff.setBackground(QColor(255, 255, 0, 220));
    // Both layers cover the same four characters, a start of 0 and a length of 4, so only their
    // place in the list decides which is painted on top.
    editor._search_highlights.set({{0, 4}}, search);
    editor._diff_highlights.set({{0, 4}}, diff);
    editor.highlight_current_line();
    const QList<QTextEdit::ExtraSelection> all = editor.extraSelections();
    // Later selections are painted over earlier ones: the current line lies lowest, then search,
    // then diff. The three share one yellow and are told apart by their alpha values of 80, 180
    // and 220.
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].format.background().color(), QColor(255, 255, 0, 80));
    QVERIFY(all[0].format.property(QTextFormat::FullWidthSelection).toBool());
    // A full-width selection colours the whole line from the cursor's position alone, so the
    // cursor needs no selected text.
    QVERIFY(!all[0].cursor.hasSelection());
    QCOMPARE(all[1].format.background().color(), QColor(255, 255, 0, 180));
    QCOMPARE(all[2].format.background().color(), QColor(255, 255, 0, 220));

    editor.clear_search_highlight();
    QCOMPARE(editor.extraSelections().size(), 2);
    // With the search layer gone, diff moves up to index 1 and the current line stays at 0.
    QCOMPARE(editor.extraSelections()[1].format.background().color(), QColor(255, 255, 0, 220));
}

void TestCodeEditor::readOnlyKeepsOnlyLayers()
{
    CodeEditor editor;
    editor.setReadOnly(true);
    editor.highlight_current_line();
    // No search or diff ranges are set here, so an empty list shows that the current line isn't
    // marked in a read-only editor.
    QVERIFY(editor.extraSelections().isEmpty());
}

void TestCodeEditor::clearAllFormattingKeepsModifiedFlag()
{
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("bold\n\nrest"));
    QTextCursor cursor(editor.document());
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.setCharFormat(bold);
    // Applying the bold format marked the document as modified. The flag is reset so that the
    // check below sees only what set_mode does.
    editor.document()->setModified(false);
    editor.set_mode(QStringLiteral("Plain Text"));
    // A block keeps a character format of its own, apart from the formats of the text in it, so
    // the block and its first fragment are checked separately.
    QCOMPARE(editor.document()->firstBlock().charFormat().fontWeight() == QFont::Bold, false);
    QCOMPARE(QTextCursor(editor.document()->firstBlock()).block().begin().fragment().charFormat().fontWeight()
                 == QFont::Bold,
             false);
    QVERIFY(!editor.document()->isModified());
    QCOMPARE(editor.mode(), QStringLiteral("Plain Text"));
    QCOMPARE(editor.current_mode, QStringLiteral("Plain Text"));
}

void TestCodeEditor::reportsWhatHappensThroughSignals()
{
    // Alone, with no window above it, the editor still says what happens to it.
    CodeEditor editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The spies record only what is emitted after they are made, so they come before the click and
    // the key.
    QSignalSpy clicked(&editor, &CodeEditor::clicked);
    QSignalSpy modified(&editor, &CodeEditor::modification_changed);
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().value<CodeEditor *>(), &editor);
    QTest::keyClick(&editor, Qt::Key_A);
    // The first key turns a clean document into a modified one. Undoing it returns to the clean
    // state, which is the second change.
    QCOMPARE(modified.count(), 1);
    editor.undo();
    QCOMPARE(modified.count(), 2);
    QVERIFY(editor._parent_main() == nullptr);

    QStringList entries;
    connect(&editor, &CodeEditor::context_menu_about_to_show, this, [](CodeEditor *, QMenu *menu) {
        menu->addAction(QStringLiteral("Extra"));
    });
    // Set up before the menu opens, because _context_menu returns only after the menu has closed.
    // The timer fires while it is open, notes the entries and closes it, or the test would wait
    // there.
    QTimer::singleShot(50, this, [&entries] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                entries << action->text();
            menu->close();
        }
    });
    editor._context_menu(QPoint(10, 10));
    // More than one entry means the editor's own actions are there beside the one added through
    // the signal. The added one comes last because the signal is sent once the menu is filled.
    QVERIFY(entries.size() > 1);
    QCOMPARE(entries.last(), QStringLiteral("Extra"));
}

void TestCodeEditor::bigDocumentOutlivesItsEditorOnlyBriefly_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("plain text") << QStringLiteral("plain text");
    QTest::newRow("python") << QStringLiteral("python");
}

void TestCodeEditor::bigDocumentOutlivesItsEditorOnlyBriefly()
{
    // A closed editor's big document is not freed on the window's thread while the
    // editor goes, but soon after, elsewhere; a small one goes with its editor.
    QFETCH(QString, mode);
    // Created on the heap so that the test decides when it is deleted.
    auto *editor = new CodeEditor();
    editor->resize(400, 300);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // 5 * 1024 * 1024 / 16 is 327680, and each x becomes a line of 17 characters, newline
    // included. That makes 5,570,560 characters, above the 4,194,304 checked below.
    editor->setPlainText(QString(5 * 1024 * 1024 / 16, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("print('a%d')  # \n")));
    editor->set_mode(mode);
    QVERIFY(editor->document()->characterCount() > 4 * 1024 * 1024);
    // repaint() paints at once, so the editor has drawn the big text before it is deleted.
    editor->viewport()->repaint();
    // A QPointer turns null when its object is destroyed, so it can be asked about the document
    // after the editor has gone.
    QPointer<QTextDocument> big = editor->document();
    delete editor;
    // No events have run since the delete, so the document must have outlived its editor. The next
    // check runs the event loop until it is gone.
    QVERIFY(!big.isNull());
    QTRY_VERIFY(big.isNull());

    auto *small = new CodeEditor();
    small->setPlainText(QStringLiteral("x = 1"));
    QPointer<QTextDocument> gone = small->document();
    delete small;
    // Nothing is waited for here: the small document must be gone as soon as the delete returns.
    QVERIFY(gone.isNull());
}

// Supplies a main() with a QApplication, which widgets need. The .moc file is included after it
// because a class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestCodeEditor)
#include "tst_codeeditor.moc"
