#include "support/testsettings.h"
#include "window/prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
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
    void questionShowsTheButtonsAndDefault();
    void criticalIsACriticalBoxWithOk();
    void saveDialogCancelledGivesNoName();
    void boxMadeToMeasure();
    void boxEscapeGivesCancel();
};

namespace {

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
    QTimer::singleShot(0, [press, seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answer_box_with(press, seen);
            return;
        }
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        if (QPushButton *def = box->defaultButton())
            seen->defaultButton = box->standardButton(def);
        box->button(press)->click();
    });
}

} // namespace

void TestPrompter::questionShowsTheButtonsAndDefault()
{
    Prompter prompter;
    SeenBox seen;
    answer_box_with(QMessageBox::Discard, &seen);
    const auto answer = prompter.question(nullptr, QStringLiteral("Save Changes?"), QStringLiteral("text"),
                                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                          QMessageBox::Save);
    QCOMPARE(answer, QMessageBox::Discard);
    QCOMPARE(seen.title, QStringLiteral("Save Changes?"));
    QCOMPARE(seen.text, QStringLiteral("text"));
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    QCOMPARE(seen.defaultButton, QMessageBox::Save);
}

void TestPrompter::criticalIsACriticalBoxWithOk()
{
    Prompter prompter;
    SeenBox seen;
    answer_box_with(QMessageBox::Ok, &seen);
    prompter.critical(nullptr, QStringLiteral("Save Error"), QStringLiteral("Failed to save file:\nwhy"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.title, QStringLiteral("Save Error"));
}

void TestPrompter::saveDialogCancelledGivesNoName()
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    Prompter prompter;
    QString shownTitle;
    std::function<void()> close = [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, close);
            return;
        }
        shownTitle = dialog->windowTitle();
        dialog->reject();
    };
    QTimer::singleShot(0, close);
    const QString name = prompter.getSaveFileName(nullptr, QStringLiteral("Save As"), QStringLiteral("Untitled.txt"),
                                                  QStringLiteral("All Files (*.*)"));
    QVERIFY(name.isEmpty());
    QCOMPARE(shownTitle, QStringLiteral("Save As"));
}

void TestPrompter::boxMadeToMeasure()
{
    Prompter prompter;
    SeenBox seen;
    QString informative;
    QWidget *parent = reinterpret_cast<QWidget *>(1);
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            informative = box->informativeText();
            parent = box->parentWidget();
        }
    });
    answer_box_with(QMessageBox::No, &seen);
    const auto answer = prompter.message_box(nullptr, QMessageBox::NoIcon, QStringLiteral("Replace Options"),
                                             QStringLiteral("Match whole words only?"), QStringLiteral("more"),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                             QMessageBox::Yes);
    QCOMPARE(answer, QMessageBox::No);
    QCOMPARE(seen.title, QStringLiteral("Replace Options"));
    QCOMPARE(seen.text, QStringLiteral("Match whole words only?"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(seen.defaultButton, QMessageBox::Yes);
    QCOMPARE(informative, QStringLiteral("more"));
    QVERIFY(parent == nullptr);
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
        QTest::keyClick(box, Qt::Key_Escape);
    };
    QTimer::singleShot(0, escape);
    const auto answer = prompter.message_box(nullptr, QMessageBox::NoIcon, QStringLiteral("Replace Options"),
                                             QStringLiteral("Match whole words only?"), QString(),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                             QMessageBox::Yes);
    QCOMPARE(answer, QMessageBox::Cancel);
}

QTEST_MAIN(TestPrompter)
#include "tst_prompter.moc"
