/*
 * Drives the window's PDF and print actions from end to end and checks the dialogs they raise, the
 * files they write and the look of the pages. A typical test opens text in a ScriptedWindow,
 * queues replies in its prompter, triggers the action, then reads the recorded requests, the
 * status text and the output in a temporary folder. Replies must be queued before the trigger,
 * because the dialogs are answered while it runs. Poppler's command-line programs turn a PDF back
 * into text, font names or images. The numbering and the suggested file name are also tested
 * directly, without a window.
 */
#include "editor/codeeditor.h"
#include "editor/pythonhighlighter.h"
#include "support/testsettings.h"
#include "support/windowfixture.h"
#include "tools/pdfexport.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include <unistd.h>

// Qt Test calls init() before each test function and each data row, and takes a slot ending in
// _data as the table for the slot of the same name.
class TestPrintCommands : public QObject {
    Q_OBJECT
private slots:
    void init();

    void lineNumberedText_data();
    void lineNumberedText();
    void suggestedPdfName_data();
    void suggestedPdfName();

    void pdfWithAndWithoutLineNumbers_data();
    void pdfWithAndWithoutLineNumbers();
    void pdfIsInTheCodeFont_data();
    void pdfIsInTheCodeFont();
    void pdfDialogsAndMessages();
    void pdfReplacesAnExistingFile();
    void pdfOntoALinkWritesThroughIt_data();
    void pdfOntoALinkWritesThroughIt();
    void pdfNoDocument();
    void questionCancelledStops();
    void pdfIntoMissingFolderFails();
    void pdfOnFullDiskLeavesNothing();
    void printGoesThroughThePrintDialog();
    void printDialogCancelledPrintsNothing();
    void bigPythonPdfIsColouredThroughout_data();
    void bigPythonPdfIsColouredThroughout();

private:
    static QString pdf_text(const QString &path);
    static QList<QImage> pdf_pages(const QString &path);
    // An empty return means the window or its colouring did not get ready. The two counts are then
    // left unwritten, so the caller starts them at 0 and checks the path first.
    QString python_pdf(const QString &text, const LoadTuning &tuning, QMessageBox::StandardButton answer,
                       int marked_line, const QString &name, qsizetype *coloured_before, qsizetype *coloured_after);
    std::unique_ptr<QTemporaryDir> dir;
};

// A fresh folder for every row lets tests count the files in it exactly. The assignment destroys
// the previous QTemporaryDir, which removes its folder and contents.
void TestPrintCommands::init()
{
    use_empty_test_settings();
    dir = std::make_unique<QTemporaryDir>();
}

// A failure comes back as readable text instead of an empty string, so a comparison with it fails
// and shows pdftotext's own message.
QString TestPrintCommands::pdf_text(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // waitForFinished() is also false when the program never started, so the exit code is read
    // only after a run that ended.
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromLocal8Bit(pdftotext.readAllStandardError()));
    // NFKC undoes the ligatures the PDF font uses ("fi" is one glyph there).
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Renders every page to a PNG beside the PDF. The PDF's name is part of the prefix, so the pages
// of two files in one folder do not mix. An empty list means that pdftoppm failed.
QList<QImage> TestPrintCommands::pdf_pages(const QString &path)
{
    // Low resolution is enough: a coloured word still leaves coloured pixels.
    const QString prefix = path + QStringLiteral(".page");
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), path, prefix});
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitCode() != 0)
        return {};
    const QFileInfo info(prefix);
    QList<QImage> pages;
    // Sorting by name gives page order because pdftoppm pads the numbers with zeros to one width,
    // page 2 of 12 ending in "-02.png". The common pixel format matters later: images of different
    // formats do not compare equal.
    for (const QString &name : QDir(info.path()).entryList({info.fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name))
        pages << QImage(QDir(info.path()).filePath(name)).convertToFormat(QImage::Format_RGB32);
    return pages;
}

namespace {

// Layout formats lie over the text, apart from the character formats stored in the document. The
// mark that python_pdf() merges into a line is of the second kind and does not itself add to this
// count.
qsizetype lines_with_formats(const QTextDocument *document)
{
    qsizetype count = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        count += block.layout()->formats().isEmpty() ? 0 : 1;
    return count;
}

// Black, white and grey have equal channels, and the margin of 40 lets slightly tinted pixels pass
// as grey. (90, 90, 90) gives differences of 0 and is no colour; (0, 0, 128) gives 128 between
// green and blue and is one.
bool has_colour(const QImage &page)
{
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (qAbs(c.red() - c.green()) > 40 || qAbs(c.green() - c.blue()) > 40)
                return true;
        }
    }
    return false;
}

} // namespace

// Writes text as a PDF from a shown window with the given tuning, in the Python mode;
// the number of the editor's lines holding formats just before and after go out.
QString TestPrintCommands::python_pdf(const QString &text, const LoadTuning &tuning, QMessageBox::StandardButton answer,
                                      int marked_line, const QString &name, qsizetype *coloured_before, qsizetype *coloured_after)
{
    ScriptedWindow window;
    // Set before the tab is made, so that the tuning is in place when the text goes in.
    window->tuning = tuning;
    if (!window.shown())
        return {};
    CodeEditor *editor = window->_new_tab(window->left_tabs, text);
    // The tab is given no file name to tell its language by, so the mode is chosen through its
    // action. Only then is the highlighter read; the cast yields null if it is of another type.
    window->mode_actions.value(QStringLiteral("Python"))->trigger();
    auto *python = qobject_cast<PythonHighlighter *>(editor->_highlighter);
    if (!python || !QTest::qWaitFor([&] { return python->highlighting_done(); }))
        return {};
    if (marked_line >= 0) {
        // A format of the text itself, as a lint check's mark is.
        QTextCursor mark(editor->document()->findBlockByNumber(marked_line));
        // KeepAnchor leaves the anchor at the start of the line, so the selection covers the
        // line's text but not its line break.
        mark.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat marked;
        marked.setBackground(QColor(255, 220, 0));
        mark.mergeCharFormat(marked);
        // Merging the format changes the document, which can set off colouring again; counting
        // before it settles would give a passing state.
        if (!QTest::qWaitFor([&] { return python->highlighting_done(); }))
            return {};
    }
    // repaint() paints at once where update() would only schedule it, so whatever painting does to
    // the formats has happened before the first count.
    editor->repaint();
    *coloured_before = lines_with_formats(editor->document());
    const QString pdf = dir->filePath(name);
    window.prompter->answers.enqueue(answer);
    window.prompter->saveAnswers.enqueue(pdf);
    // The second count follows with no wait and no event loop between, so a difference from the
    // first can only come from the action itself.
    window->save_as_pdf_act->trigger();
    *coloured_after = lines_with_formats(editor->document());
    return pdf;
}

void TestPrintCommands::bigPythonPdfIsColouredThroughout_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    // A line (-1 for none) whose text carries a format of its own.
    QTest::addColumn<int>("marked_line");
    QTest::newRow("without line numbers") << QMessageBox::No << -1;
    QTest::newRow("without line numbers, a line marked far below") << QMessageBox::No << 400;
    QTest::newRow("with line numbers") << QMessageBox::Yes << -1;
}

// Writes the same text twice, once with tight colouring limits and once with the defaults, and
// compares the rendered pages pixel by pixel. A line that went to the PDF uncoloured in the first
// run shows up as a page that differs.
void TestPrintCommands::bigPythonPdfIsColouredThroughout()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(int, marked_line);
    // Keywords, strings, numbers and comments on every page, and far below the view a
    // string of three quotes over several lines, with code-like words inside it.
    QStringList lines;
    // 240 steps of two lines plus the four lines of the long string make 484 lines, over three
    // times the 150 that may keep their formats.
    for (int i = 0; i < 240; ++i) {
        lines << QStringLiteral("def step_%1(x):  # comment %1").arg(i)
              << QStringLiteral("    return 'text %1' if x else None").arg(i);
        if (i == 200)
            lines << QStringLiteral("NOTE = \"\"\"for x in range(3):") << QStringLiteral("    return 'not code' # nor this")
                  << QStringLiteral("while True: pass") << QStringLiteral("end\"\"\" + str(1)");
    }
    const QString text = lines.join(QLatin1Char('\n'));

    // Coloured where shown: the text is many times the size coloured at once, and few
    // lines may keep their formats.
    LoadTuning lazy;
    // The text has over 16,000 characters, so a slice of 1000 covers only a small part of it.
    lazy.highlight_slice_chars = 1000;
    lazy.highlight_kept_lines = 150;
    qsizetype before = 0;
    qsizetype after = 0;
    const QString lazy_pdf = python_pdf(text, lazy, answer, marked_line, QStringLiteral("lazy.pdf"), &before, &after);
    QVERIFY(!lazy_pdf.isEmpty());
    QVERIFY2(before > 0 && before <= lazy.highlight_kept_lines, qPrintable(QString::number(before)));
    // The print leaves the editor's lines as they were.
    QCOMPARE(after, before);

    // The same text coloured in one pass, as a small document is.
    qsizetype whole_before = 0;
    qsizetype whole_after = 0;
    const QString whole_pdf = python_pdf(text, LoadTuning(), answer, marked_line, QStringLiteral("whole.pdf"), &whole_before, &whole_after);
    QVERIFY(!whole_pdf.isEmpty());
    // Proves that the runs differ: if the default tuning also kept 150 lines or fewer, the
    // comparison below would say little about lazy colouring.
    QVERIFY(whole_before > lazy.highlight_kept_lines);

    const QList<QImage> got = pdf_pages(lazy_pdf);
    const QList<QImage> expected = pdf_pages(whole_pdf);
    // Two failed renderings would give two empty lists that compare equal, so real pages are
    // required first.
    QVERIFY(expected.size() > 2);
    QCOMPARE(got.size(), expected.size());
    // Pages with no colour at all would also match each other. The last page is checked because it
    // lies furthest from the part of the text on view.
    if (answer == QMessageBox::No)
        QVERIFY(has_colour(expected.last()));
    for (qsizetype i = 0; i < got.size(); ++i)
        QVERIFY2(got.at(i) == expected.at(i), qPrintable(QStringLiteral("page %1 differs").arg(i + 1)));
}

// The number of lines is the number of line breaks plus one, so "a\nb\n" has three and "" has one.
// Numbers are padded on the left to the width of the last one: with ten lines the first becomes "
// 1 | a". Every output line ends in a break, even where the text does not.
void TestPrintCommands::lineNumberedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("numbered");
    QTest::newRow("empty document: one numbered line") << "" << "1 | \n";
    QTest::newRow("final line break: numbered empty last line") << "a\nb\n" << "1 | a\n2 | b\n3 | \n";
    QTest::newRow("nine lines: one digit") << "1\n2\n3\n4\n5\n6\n7\n8\n9"
                                           << "1 | 1\n2 | 2\n3 | 3\n4 | 4\n5 | 5\n6 | 6\n7 | 7\n8 | 8\n9 | 9\n";
    QTest::newRow("ten lines: right-aligned to two") << "a\nb\nc\nd\ne\nf\ng\nh\ni\nj"
        << " 1 | a\n 2 | b\n 3 | c\n 4 | d\n 5 | e\n 6 | f\n 7 | g\n 8 | h\n 9 | i\n10 | j\n";
    // A "%1" in the text would be filled in if QString::arg() were called on a string already
    // holding it. The leading spaces must survive as well, since they are indentation.
    QTest::newRow("text kept as it is") << "  x = '%1' | y" << "1 |   x = '%1' | y\n";
}

void TestPrintCommands::lineNumberedText()
{
    QFETCH(QString, text);
    QFETCH(QString, numbered);
    QCOMPARE(PdfExport::line_numbered_text(text), numbered);
}

// The name is cut at its last dot, but only if something other than dots stands before it, and
// ".pdf" is then added. ".config.json" is cut to ".config", while ".profile" and ".." stay whole,
// the latter giving "...pdf". "draft." loses its dot, or the result would be "draft..pdf".
void TestPrintCommands::suggestedPdfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pdf");
    QTest::newRow("extension replaced") << "notes.txt" << "notes.pdf";
    QTest::newRow("last extension only") << "archive.tar.gz" << "archive.tar.pdf";
    QTest::newRow("no extension") << "Untitled" << "Untitled.pdf";
    QTest::newRow("leading dot is no extension") << ".profile" << ".profile.pdf";
    QTest::newRow("dots only") << ".." << "...pdf";
    QTest::newRow("hidden file with extension") << ".config.json" << ".config.pdf";
    QTest::newRow("trailing dot") << "draft." << "draft.pdf";
}

void TestPrintCommands::suggestedPdfName()
{
    QFETCH(QString, name);
    QFETCH(QString, pdf);
    QCOMPARE(PdfExport::suggested_pdf_name(name), pdf);
}

void TestPrintCommands::pdfWithAndWithoutLineNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    // The PDF's text lines, then the page number Qt prints at the foot of each page.
    // Spaces are left out: in the default proportional font they are too narrow for
    // pdftotext to see (the numbering's widths are checked on the text above).
    QTest::addColumn<QStringList>("lines");
    // The closing "1" is the page number, so the text of a row must fit on one page; a second page
    // would put another number in the list.
    QTest::newRow("without line numbers") << "first line\nsecond line" << QMessageBox::No
                                          << QStringList{"first line", "second line", "1"};
    QTest::newRow("with line numbers") << "alpha\nbeta\n" << QMessageBox::Yes
                                       << QStringList{"1 | alpha", "2 | beta", "3 |", "1"};
    QTest::newRow("empty document with line numbers") << "" << QMessageBox::Yes << QStringList{"1 |", "1"};
    QTest::newRow("ten lines with line numbers") << "a\nb\nc\nd\ne\nf\ng\nh\ni\nj" << QMessageBox::Yes
        << QStringList{" 1 | a", " 2 | b", " 3 | c", " 4 | d", " 5 | e", " 6 | f", " 7 | g", " 8 | h", " 9 | i", "10 | j", "1"};
}

// Spaces are removed from both sides before comparing, so " 1 | a" is matched as "1|a". This
// checks the order and content of the lines, not their alignment.
void TestPrintCommands::pdfWithAndWithoutLineNumbers()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QFETCH(QString, text);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QStringList, lines);
    ScriptedWindow window;
    window->_new_tab(window->left_tabs, text);
    const QString pdf = dir->filePath(QStringLiteral("out.pdf"));
    window.prompter->answers.enqueue(answer);
    window.prompter->saveAnswers.enqueue(pdf);
    window->save_as_pdf_act->trigger();
    QVERIFY(QFileInfo(pdf).size() > 0);
    QStringList got;
    // pdftotext ends each page with a form feed, which would otherwise stick to a line or count as
    // one.
    for (QString line : pdf_text(pdf).split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char(' ')).remove(QLatin1Char('\f'));
        // Gaps on the page come out as blank lines and are dropped, so a blank line in a row's
        // text could not be checked here.
        if (!line.isEmpty())
            got << line;
    }
    for (QString &line : lines)
        line.remove(QLatin1Char(' '));
    QCOMPARE(got, lines);
}

void TestPrintCommands::pdfIsInTheCodeFont_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("with line numbers") << QMessageBox::Yes;
    QTest::newRow("without line numbers") << QMessageBox::No;
}

// pdffonts lists all fonts in the file, so one stray font fails the test, whether it was used for
// the code, the line numbers or the page number.
void TestPrintCommands::pdfIsInTheCodeFont()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty())
        QSKIP("pdffonts (poppler-utils) is not installed");
    QFETCH(QMessageBox::StandardButton, answer);
    ScriptedWindow window;
    // Plain ASCII on purpose: a character missing from the code font would bring a substitute font
    // into the PDF.
    window->_new_tab(window->left_tabs, QStringLiteral("def f():\n    return 1\n"));
    const QString pdf = dir->filePath(QStringLiteral("code.pdf"));
    window.prompter->answers.enqueue(answer);
    window.prompter->saveAnswers.enqueue(pdf);
    window->save_as_pdf_act->trigger();
    QProcess pdffonts;
    pdffonts.start(QStringLiteral("pdffonts"), {pdf});
    QVERIFY(pdffonts.waitForFinished(30000));
    QCOMPARE(pdffonts.exitCode(), 0);
    // After two heading lines, one line per font: "ABCDEF+DejaVuSansMono ...".
    const QStringList rows = QString::fromUtf8(pdffonts.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QVERIFY(!rows.isEmpty());
    // QFontInfo tells which family the system really picked, where QFont would repeat the one
    // asked for. Font names in a PDF have no spaces, so "DejaVu Sans Mono" is compared as
    // "DejaVuSansMono".
    QString family = QFontInfo(CodeEditor::default_font()).family();
    family.remove(QLatin1Char(' '));
    for (const QString &row : rows) {
        // Takes the first column, then the part after the last plus sign; a name without a subset
        // prefix stays whole. Comparing only the start lets variants such as "DejaVuSansMono-Bold"
        // pass.
        const QString name = row.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('+'), -1);
        QVERIFY2(name.startsWith(family, Qt::CaseInsensitive), qPrintable(row + " / " + family));
    }
}

// Pins down the whole conversation of a successful export: the order of the three dialogs, their
// wording and default button, and the status text at the end.
void TestPrintCommands::pdfDialogsAndMessages()
{
    ScriptedWindow window;
    // A real file gives the tab a name, from which the save dialog's suggestion "notes.pdf" is
    // made. It is also one of the two files counted at the end.
    const QString source = writeFile(*dir, QStringLiteral("notes.txt"), "hello\n");
    window->_open_in_tabs(window->left_tabs, source);
    const QString pdf = dir->filePath(QStringLiteral("chosen name"));   // used as it is
    window.prompter->answers.enqueue(QMessageBox::No);
    window.prompter->saveAnswers.enqueue(pdf);
    window->save_as_pdf_act->trigger();
    QCOMPARE(window.prompter->kinds(), (QStringList{"question", "save", "information"}));
    const auto &question = window.prompter->requests.at(0);
    QCOMPARE(question.title, QStringLiteral("PDF Options"));
    QCOMPARE(question.text, QStringLiteral("Include line numbers?\n\nYes = code with line numbers\nNo = document without line numbers"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(question.defaultButton, QMessageBox::No);
    const auto &save = window.prompter->requests.at(1);
    QCOMPARE(save.title, QStringLiteral("Save as PDF"));
    QCOMPARE(save.text, QStringLiteral("notes.pdf"));
    QCOMPARE(save.filter, QStringLiteral("PDF Files (*.pdf)"));
    QCOMPARE(window.prompter->requests.at(2).text, QStringLiteral("Document saved to:\n%1").arg(pdf));
    QCOMPARE(window.status(), QStringLiteral("Saved as PDF: %1").arg(pdf));
    QVERIFY(QFileInfo(pdf).isFile());
    // Only the PDF is left in the folder: no temporary beside it.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // QTemporaryFile creates files that only their owner can read, and moving one into place would
    // keep that. The finished PDF must be readable by others, like an ordinary file.
    QVERIFY(QFileInfo(pdf).permissions() & QFileDevice::ReadOther);
}

// The old content is not a PDF, so finding "%PDF" at the very start shows that it was replaced and
// not added to.
void TestPrintCommands::pdfReplacesAnExistingFile()
{
    ScriptedWindow window;
    window->_new_tab(window->left_tabs, QStringLiteral("new text"));
    const QString pdf = writeFile(*dir, QStringLiteral("old.pdf"), "old bytes");
    window.prompter->answers.enqueue(QMessageBox::No);
    window.prompter->saveAnswers.enqueue(pdf);
    window->save_as_pdf_act->trigger();
    QVERIFY(file_bytes(pdf).startsWith("%PDF"));
}

void TestPrintCommands::pdfOntoALinkWritesThroughIt_data()
{
    QTest::addColumn<bool>("target_exists");
    QTest::addColumn<bool>("relative");
    QTest::newRow("to an existing file") << true << false;
    // A relative link counts from the folder that holds it, not from the current directory of the
    // process, so resolving it wrongly would miss "real/out.pdf".
    QTest::newRow("relative, in another folder") << true << true;
    // QFileInfo::exists() is false for a link whose target is missing, so code that asks only that
    // would take the path for free.
    QTest::newRow("to a file to be") << false << false;
}

// Renaming a finished file onto the link's own path would replace the link and leave the target as
// it was. The checks therefore look at both ends: the link must remain and the target must hold
// the PDF.
void TestPrintCommands::pdfOntoALinkWritesThroughIt()
{
    QFETCH(bool, target_exists);
    QFETCH(bool, relative);
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("real")));
    const QString target = dir->filePath(QStringLiteral("real/out.pdf"));
    if (target_exists)
        writeFile(*dir, QStringLiteral("real/out.pdf"), "old bytes");
    const QString link = dir->filePath(QStringLiteral("link.pdf"));
    // QFile::link() stores the path as given, so the relative form stays relative in the link.
    QVERIFY(QFile::link(relative ? QStringLiteral("real/out.pdf") : target, link));
    ScriptedWindow window;
    window->_new_tab(window->left_tabs, QStringLiteral("through the link"));
    window.prompter->answers.enqueue(QMessageBox::No);
    window.prompter->saveAnswers.enqueue(link);
    window->save_as_pdf_act->trigger();
    QCOMPARE(window.prompter->kinds(), (QStringList{"question", "save", "information"}));
    // The link is still a link, and the PDF is where it points.
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(file_bytes(target).startsWith("%PDF"));
    QVERIFY(pdf_text(target).contains(QStringLiteral("through the link")));
    // No temporary left in either folder.
    QCOMPARE(QDir(dir->filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden), QStringList{"out.pdf"});
    // QDir::System makes a link that points nowhere appear in the list too, so a broken link would
    // not go unseen. The "real" folder is left out because only files are asked for.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"link.pdf"});
}

// Without a tab the action must stop before its first question, so no replies are queued and one
// message is all that is recorded.
void TestPrintCommands::pdfNoDocument()
{
    ScriptedWindow window;
    window->save_as_pdf_act->trigger();
    QCOMPARE(window.prompter->kinds(), QStringList{"information"});
    QCOMPARE(window.prompter->requests.at(0).title, QStringLiteral("Save as PDF"));
    QCOMPARE(window.prompter->requests.at(0).text, QStringLiteral("No document open."));
}

// The two recorded questions belong to the two actions, one each. Neither a save nor a print
// dialog may follow, and the status must stay empty.
void TestPrintCommands::questionCancelledStops()
{
    ScriptedWindow window;
    window->_new_tab(window->left_tabs, QStringLiteral("x"));
    window->save_as_pdf_act->trigger();   // nothing planned: the question is cancelled
    window->print_act->trigger();
    QCOMPARE(window.prompter->kinds(), (QStringList{"question", "question"}));
    QCOMPARE(window.prompter->requests.at(1).title, QStringLiteral("Print Options"));
    QCOMPARE(window.status(), QString());
}

// The folder is missing only when writing begins, after both dialogs were answered. The error must
// name the chosen path, and the status must not claim success.
void TestPrintCommands::pdfIntoMissingFolderFails()
{
    ScriptedWindow window;
    window->_new_tab(window->left_tabs, QStringLiteral("x"));
    const QString pdf = dir->filePath(QStringLiteral("missing/out.pdf"));
    window.prompter->answers.enqueue(QMessageBox::No);
    window.prompter->saveAnswers.enqueue(pdf);
    window->save_as_pdf_act->trigger();
    QCOMPARE(window.prompter->kinds(), (QStringList{"question", "save", "critical"}));
    QCOMPARE(window.prompter->requests.at(2).title, QStringLiteral("PDF Error"));
    QVERIFY(window.prompter->requests.at(2).text.contains(pdf));
    QVERIFY(!window.status().startsWith(QStringLiteral("Saved as PDF")));
}

namespace {

// The exit code means something only after a normal exit, so a crash is ruled out first. A program
// that cannot be started or takes over ten seconds also gives false.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

// Exports over an existing file on a file system of 64 KB. The write must fail with an error
// dialog, keep the old content byte for byte and leave no partial file beside it.
void TestPrintCommands::pdfOnFullDiskLeavesNothing()
{
    const QString mount = dir->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mount));
    // The user check comes first, so an ordinary user never tries the mount; a refused mount also
    // ends in a skip.
    if (geteuid() != 0 || !run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mount}))
        QSKIP("mounting a small tmpfs needs root and a kernel that lets this sandbox mount");
    const QString old = QDir(mount).filePath(QStringLiteral("out.pdf"));
    QVERIFY(put_file(old, "the old PDF"));
    ScriptedWindow window;
    QString text;
    // Over 230,000 characters of text, so that the PDF outgrows the small file system.
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("line %1 with enough words to fill pages of a PDF quickly\n").arg(i);
    window->_new_tab(window->left_tabs, text);
    window.prompter->answers.enqueue(QMessageBox::Yes);
    window.prompter->saveAnswers.enqueue(old);
    window->save_as_pdf_act->trigger();
    // Results are gathered before the unmount and compared after it: a failed QCOMPARE returns at
    // once, which would leave the file system mounted inside the temporary folder.
    const QStringList kinds = window.prompter->kinds();
    const QByteArray left = file_bytes(old);
    const QStringList entries = QDir(mount).entryList(QDir::Files | QDir::Hidden);
    run(QStringLiteral("umount"), {mount});
    QCOMPARE(kinds, (QStringList{"question", "save", "critical"}));
    QCOMPARE(left, QByteArray("the old PDF"));
    QCOMPARE(entries, QStringList{"out.pdf"});
}

void TestPrintCommands::printGoesThroughThePrintDialog()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    ScriptedWindow window;
    window->_new_tab(window->left_tabs, QStringLiteral("printed\ntext"));
    const QString pdf = dir->filePath(QStringLiteral("printer.pdf"));
    // Only recorded in the callback and checked later, because QVERIFY returns without a value and
    // so cannot stand in a lambda that returns bool.
    bool highResolution = false;
    window.prompter->answers.enqueue(QMessageBox::Yes);
    window.prompter->printAnswer = [&](QPrinter *printer) {
        // What a user choosing "Print to File (PDF)" in the dialog gets.
        highResolution = printer->resolution() >= 1200;
        // The resolution was read before this point because changing the output format can change
        // the printer's settings. 1200 dpi is what QPrinter::HighResolution gives for PDF output.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return true;
    };
    window->print_act->trigger();
    QCOMPARE(window.prompter->kinds(), (QStringList{"question", "print"}));
    QVERIFY(highResolution);
    QVERIFY(pdf_text(pdf).contains(QStringLiteral("1 | printed")));
    // Unlike the PDF export, printing leaves no status text.
    QCOMPARE(window.status(), QString());
}

// With no printAnswer set, the print dialog counts as cancelled. It must be the last request:
// giving up is no error and brings no message.
void TestPrintCommands::printDialogCancelledPrintsNothing()
{
    ScriptedWindow window;
    window->_new_tab(window->left_tabs, QStringLiteral("x"));
    window.prompter->answers.enqueue(QMessageBox::No);
    window->print_act->trigger();
    QCOMPARE(window.prompter->kinds(), (QStringList{"question", "print"}));
}

// Creates the QApplication that widgets need. The .moc file has to be included here because a
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestPrintCommands)
#include "tst_printcommands.moc"
