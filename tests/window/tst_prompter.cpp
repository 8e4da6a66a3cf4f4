/*
 * Drives the prompter's modal boxes and file dialogs, each of which blocks its caller until it is
 * answered. A test therefore queues a timer callback first and only then makes the blocking call.
 * The callback runs in the box's own event loop, copies what is on screen into the test's locals
 * and presses a key or button, or rejects the dialog. If the expected widget is not up yet, most
 * callbacks queue themselves again. Once the call has returned, the test compares the copies and
 * the returned value. One test reaches the dialog through a whole editor window, and another
 * checks the icon provider without a dialog.
 */
#include "support/testsettings.h"
#include "support/files.h"
#include "window/dialogfolder.h"
#include "window/editormain.h"
#include "window/plainfileiconprovider.h"
#include "window/prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The program's own prompter shows the real Qt boxes and dialogs. These tests answer
// them from inside their loops and check afterwards what was shown and returned.
class TestPrompter : public QObject {
    Q_OBJECT
private slots:
    // The file dialog keeps its own history in the settings store: a test store, too.
    void init() { use_empty_test_settings(); }
    void boxOfEachKind_data();
    void boxOfEachKind();
    void saveDialogCancelledGivesNoName();
    void boxEscapeGivesCancel();
    void saveAnywayQuestionDefaultsToCancel_data();
    void saveAnywayQuestionDefaultsToCancel();
    void overwriteReloadQuestionDefaultsToCancel_data();
    void overwriteReloadQuestionDefaultsToCancel();
    void backupCopyQuestionDefaultsToKeeping_data();
    void backupCopyQuestionDefaultsToKeeping();
    void iconsNeverComeFromFileContents();
    void openDialogFromCtrlOStartsOutsideProc();
    void saveDialogStartsWhereItIsTold();
};

namespace {

// Copies of what a box showed, so the comparisons can run after the prompter's call has returned.
// defaultButton stays NoButton when the box has no default.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Once the box is up, note what it shows and press the given button.
void answer_box_with(QMessageBox::StandardButton press, SeenBox *seen)
{
    // Has to be called before the blocking call: the timer fires only when an event loop runs, and
    // that loop is the box's own. The lambda keeps the bare pointer, so the SeenBox must live
    // until the box has been answered.
    QTimer::singleShot(0, [press, seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // No message box is the active modal widget yet, so the same request is queued for the
            // next turn of the loop.
            answer_box_with(press, seen);
            return;
        }
        // All reading comes before the click, because the click closes the box and lets the
        // prompter return.
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        if (QPushButton *def = box->defaultButton())
            seen->defaultButton = box->standardButton(def);
        // The button pressed must be one of the box's standard buttons, since button() gives null
        // for one the box does not have.
        box->button(press)->click();
    });
}

} // namespace

void TestPrompter::boxOfEachKind_data()
{
    using MB = QMessageBox;
    // The enums and button sets travel as plain ints, and the test casts them back before it
    // compares them.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");
    // Discard is pressed while Save is the default, so an answer that merely repeated the default
    // would fail. The made to measure row does the same with No against Yes.
    QTest::newRow("question") << "question" << int(MB::Discard) << int(MB::Question)
                              << int(MB::Save | MB::Discard | MB::Cancel) << int(MB::Save);
    QTest::newRow("critical") << "critical" << int(MB::Ok) << int(MB::Critical) << int(MB::Ok) << int(MB::Ok);
    QTest::newRow("warning") << "warning" << int(MB::Ok) << int(MB::Warning) << int(MB::Ok) << int(MB::Ok);
    QTest::newRow("information") << "information" << int(MB::Ok) << int(MB::Information) << int(MB::Ok)
                                 << int(MB::Ok);
    // The kind "message box" matches none of the named branches in the test and so ends in the
    // message_box() call. It is also the only kind expected to show informative text.
    QTest::newRow("made to measure") << "message box" << int(MB::No) << int(MB::NoIcon)
                                     << int(MB::Yes | MB::No | MB::Cancel) << int(MB::Yes);
}

// Each kind of box shows its title, text, icon, buttons and default, and answers with
// the button pressed.
void TestPrompter::boxOfEachKind()
{
    QFETCH(QString, kind);
    QFETCH(int, press);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    const auto shown = QMessageBox::StandardButtons(buttons);
    const auto fallback = QMessageBox::StandardButton(defaultButton);
    Prompter prompter;
    SeenBox seen;
    QString informative;
    // A marker that is not null and is never dereferenced. If the callback below finds no box,
    // parent keeps this value and the last check fails, instead of passing on a null that nobody
    // read.
    QWidget *parent = reinterpret_cast<QWidget *>(1);
    // Queued ahead of answer_box_with() so that it reads the box before that one closes it. It
    // tries only once, so the box has to be up when it fires.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            informative = box->informativeText();
            parent = box->parentWidget();
        }
    });
    answer_box_with(QMessageBox::StandardButton(press), &seen);
    const QString title = QStringLiteral("Title of the ") + kind;
    const QString text = QStringLiteral("text\nof two lines");
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    // Only question() and message_box() are given buttons and a default. For the other three
    // kinds, the Ok in the row is what the prompter has to supply by itself.
    if (kind == "question")
        answer = prompter.question(nullptr, title, text, shown, fallback);
    else if (kind == "critical")
        answer = prompter.critical(nullptr, title, text);
    else if (kind == "warning")
        answer = prompter.warning(nullptr, title, text);
    else if (kind == "information")
        answer = prompter.information(nullptr, title, text);
    else
        answer = prompter.message_box(nullptr, QMessageBox::NoIcon, title, text, QStringLiteral("more"), shown,
                                      fallback);
    QCOMPARE(int(answer), press);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);
    QCOMPARE(int(seen.icon), icon);
    QCOMPARE(seen.buttons, shown);
    QCOMPARE(seen.defaultButton, fallback);
    QCOMPARE(informative, kind == "message box" ? QStringLiteral("more") : QString());
    QVERIFY(parent == nullptr);
}

void TestPrompter::saveDialogCancelledGivesNoName()
{
    // Keeps to Qt's own widget dialog, which the callback can find as the active modal widget and
    // reject. A platform dialog could not be reached that way.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    Prompter prompter;
    QString shownTitle;
    // A named std::function rather than a plain lambda, because the body passes itself to the
    // timer again. It captures locals by reference, so the dialog must be answered before the test
    // returns.
    std::function<void()> close = [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            // The short wait lets the loop go on building the dialog between two tries.
            QTimer::singleShot(10, close);
            return;
        }
        shownTitle = dialog->windowTitle();
        dialog->reject();
    };
    QTimer::singleShot(0, close);
    // Blocks until the callback rejects the dialog. A cancelled dialog is reported as an empty
    // name, although a name was suggested.
    const QString name = prompter.getSaveFileName(nullptr, QStringLiteral("Save As"), QStringLiteral("Untitled.txt"),
                                                  QStringLiteral("All Files (*.*)"));
    QVERIFY(name.isEmpty());
    QCOMPARE(shownTitle, QStringLiteral("Save As"));
}

void TestPrompter::boxEscapeGivesCancel()
{
    Prompter prompter;
    std::function<void()> escape = [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box) {
            QTimer::singleShot(10, escape);
            return;
        }
        // Yes is the default here and Escape belongs to Cancel, so the answer shows which of the
        // two the key reached.
        QTest::keyClick(box, Qt::Key_Escape);
    };
    QTimer::singleShot(0, escape);
    const auto answer = prompter.message_box(nullptr, QMessageBox::NoIcon, QStringLiteral("Replace Options"),
                                             QStringLiteral("Match whole words only?"), QString(),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                             QMessageBox::Yes);
    QCOMPARE(answer, QMessageBox::Cancel);
}

void TestPrompter::saveAnywayQuestionDefaultsToCancel_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    // Return and Escape give the same answer by different ways: Return presses the default button,
    // Escape takes the box's way out. Key 0 in the last row means a mouse click on the Save
    // button.
    QTest::newRow("Return takes the default, Cancel") << int(Qt::Key_Return) << int(QMessageBox::Cancel);
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << int(QMessageBox::Cancel);
    QTest::newRow("clicking Save Anyway") << 0 << int(QMessageBox::Save);
}

void TestPrompter::saveAnywayQuestionDefaultsToCancel()
{
    QFETCH(int, key);
    QFETCH(int, answer);
    Prompter prompter;
    QString saveLabel;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::function<void()> respond = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, respond);
            return;
        }
        // The button is found by its standard value, Save, whatever its label says. That is why
        // the label can read "Save Anyway" while the answer is still QMessageBox::Save.
        saveLabel = box->button(QMessageBox::Save)->text();
        defaultButton = box->standardButton(box->defaultButton());
        icon = box->icon();
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            QTest::mouseClick(box->button(QMessageBox::Save), Qt::LeftButton);
    };
    QTimer::singleShot(0, respond);
    const auto result = prompter.save_anyway_question(nullptr, QStringLiteral("Characters Will Be Lost"),
                                                      QStringLiteral("2 characters cannot be written"));
    QCOMPARE(int(result), answer);
    QCOMPARE(saveLabel, QStringLiteral("Save Anyway"));
    QCOMPARE(defaultButton, QMessageBox::Cancel);
    QCOMPARE(icon, QMessageBox::Warning);
}

void TestPrompter::overwriteReloadQuestionDefaultsToCancel_data()
{
    QTest::addColumn<int>("key");      // a key pressed in the box, or 0
    QTest::addColumn<int>("click");    // else the button clicked
    QTest::addColumn<int>("answer");
    QTest::newRow("Return takes the default, Cancel") << int(Qt::Key_Return) << 0 << int(QMessageBox::Cancel);
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << 0 << int(QMessageBox::Cancel);
    // Overwrite is answered as Save and Reload as Reset, so a caller has to test for those values.
    // In the key rows click is 0 and is not used.
    QTest::newRow("clicking Overwrite") << 0 << int(QMessageBox::Save) << int(QMessageBox::Save);
    QTest::newRow("clicking Reload") << 0 << int(QMessageBox::Reset) << int(QMessageBox::Reset);
}

void TestPrompter::overwriteReloadQuestionDefaultsToCancel()
{
    QFETCH(int, key);
    QFETCH(int, click);
    QFETCH(int, answer);
    Prompter prompter;
    QStringList labels;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    std::function<void()> respond = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, respond);
            return;
        }
        // The labels are collected before the answer is given, while the buttons still exist.
        for (QAbstractButton *button : box->buttons())
            labels << button->text();
        defaultButton = box->standardButton(box->defaultButton());
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            QTest::mouseClick(box->button(QMessageBox::StandardButton(click)), Qt::LeftButton);
    };
    QTimer::singleShot(0, respond);
    const auto result = prompter.overwrite_reload_question(nullptr, QStringLiteral("File Changed on Disk"),
                                                           QStringLiteral("a.txt has changed on disk since it was opened."));
    QCOMPARE(int(result), answer);
    // The order of buttons in a box differs between platforms, so the labels are sorted first.
    // Comparing the whole list also shows that there is no fourth button.
    labels.sort();
    QCOMPARE(labels, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Overwrite"), QStringLiteral("Reload")}));
    QCOMPARE(defaultButton, QMessageBox::Cancel);
}

void TestPrompter::backupCopyQuestionDefaultsToKeeping_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    // Keep Copy is answered as Cancel and Restore as Yes, so both Return and Escape leave the copy
    // alone.
    QTest::newRow("Return takes the default, Keep Copy") << int(Qt::Key_Return) << int(QMessageBox::Cancel);
    QTest::newRow("Escape keeps the copy") << int(Qt::Key_Escape) << int(QMessageBox::Cancel);
    QTest::newRow("clicking Restore") << 0 << int(QMessageBox::Yes);
}

void TestPrompter::backupCopyQuestionDefaultsToKeeping()
{
    QFETCH(int, key);
    QFETCH(int, answer);
    Prompter prompter;
    QStringList labels;
    QString defaultLabel;
    std::function<void()> respond = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, respond);
            return;
        }
        for (QAbstractButton *button : box->buttons())
            labels << button->text();
        // The default is compared by its label here, and the box must have a default button for
        // this line to work.
        defaultLabel = box->defaultButton()->text();
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    };
    QTimer::singleShot(0, respond);
    // The last argument is the label for the button that answers Yes. "Keep Copy" is not passed
    // in, so the prompter supplies it.
    const auto result = prompter.backup_copy_question(nullptr, QStringLiteral("Unfinished Save"),
                                                      QStringLiteral("doc.txt has a copy"), QStringLiteral("Restore"));
    QCOMPARE(int(result), answer);
    labels.sort();
    QCOMPARE(labels, (QStringList{"Keep Copy", "Restore"}));
    QCOMPARE(defaultLabel, QStringLiteral("Keep Copy"));
}

void TestPrompter::iconsNeverComeFromFileContents()
{
    // A file whose name says nothing and whose first bytes say PDF: Qt's provider reads
    // them, ours goes by the name alone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("noextension"));
    QVERIFY(put_file(path, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    const QFileInfo info(path);
    // A control: it shows that Qt's provider does recognise this file by its contents here.
    // Without it, the plain "File" expected below would prove nothing.
    QVERIFY(QFileIconProvider().type(info).contains(QStringLiteral("PDF")));
    PlainFileIconProvider ours;
    QCOMPARE(ours.type(info), QStringLiteral("File"));
    QVERIFY(!ours.icon(info).isNull());
    // The name still counts where it says something.
    QVERIFY(ours.type(QFileInfo(dir.filePath(QStringLiteral("notes.txt")))).contains(QStringLiteral("text"),
                                                                                    Qt::CaseInsensitive));
    QCOMPARE(ours.type(QFileInfo(dir.path())), QStringLiteral("Folder"));
}

void TestPrompter::openDialogFromCtrlOStartsOutsideProc()
{
    if (!QFileInfo(QStringLiteral("/proc/self")).isDir())
        QSKIP("no /proc here");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    {
        // Stands for a folder remembered from an earlier session. The block ends the QSettings
        // object before the window is built, and its destructor writes out pending changes.
        QSettings store(QStringLiteral("Ulvenmark"), QStringLiteral("Quillmire"));
        store.setValue(QStringLiteral("last_open_folder"), QStringLiteral("/proc/self"));
    }
    // The window of a later launch, its own prompter, the real dialog.
    EditorMain window;
    window.show();
    // The shortcut needs an active window, so the key press has to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QString shownIn;
    bool plainIcons = false;
    bool dontUseCustomIcons = false;
    std::function<void()> look = [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, look);
            return;
        }
        // Everything is noted while the dialog is open, and only then does Escape close it.
        shownIn = dialog->directory().absolutePath();
        plainIcons = dynamic_cast<const PlainFileIconProvider *>(dialog->iconProvider()) != nullptr;
        dontUseCustomIcons = dialog->testOption(QFileDialog::DontUseCustomDirectoryIcons);
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    QTimer::singleShot(0, look);
    // Sent to the window's handle, so the key takes the route of real input and is matched against
    // shortcuts. The checks below rely on the dialog running its loop inside this call.
    QTest::keyClick(window.windowHandle(), Qt::Key_O, Qt::ControlModifier);
    // An empty folder would mean that the callback never met a dialog, and the checks after this
    // one would then say nothing about it.
    QVERIFY(!shownIn.isEmpty());
    QVERIFY2(!DialogFolder::is_pseudo_file_system(shownIn), qPrintable(shownIn));
    QVERIFY(plainIcons);
    QVERIFY(dontUseCustomIcons);
    // Escape chose no file, so no tab may have been opened.
    QCOMPARE(window.left_tabs->count(), 0);
}

void TestPrompter::saveDialogStartsWhereItIsTold()
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir dir;
    Prompter prompter;
    QString shownIn;
    QStringList selected;
    std::function<void()> look = [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, look);
            return;
        }
        shownIn = dialog->directory().absolutePath();
        selected = dialog->selectedFiles();
        dialog->reject();
    };
    QTimer::singleShot(0, look);
    // One path carries both wishes: its folder is where the dialog should start, and its last part
    // is the name it should suggest. The file does not exist. The returned name is ignored,
    // because the callback rejects the dialog.
    prompter.getSaveFileName(nullptr, QStringLiteral("Save As"), dir.filePath(QStringLiteral("Untitled.txt")),
                             QStringLiteral("All Files (*.*)"));
    QCOMPARE(shownIn, QDir(dir.path()).absolutePath());
    // With a save dialog rooted in /tmp/x, for example, the one selected entry would be
    // /tmp/x/Untitled.txt.
    QCOMPARE(selected, QStringList{QDir(dir.path()).absoluteFilePath(QStringLiteral("Untitled.txt"))});
}

QTEST_MAIN(TestPrompter)
#include "tst_prompter.moc"
