// Recovery journals written, damaged and read back: the text rebuilt equals the document's,
// what is whole of a damaged journal is recovered, and a journal that is not the user's
// own is never read.
#include "text/recoveryjournal.h"

#include "support/cappedchild.h"
#include "support/files.h"
#include "support/otheruser.h"
#include "text/textcodec.h"
#include "text/textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One replacement in the text: `removed` UTF-16 units at `position` go and `inserted` takes their
// place. The position counts in the text as the edits before it left it, so a list of edits holds
// only in its own order.
struct Edit {
    qint64 position;
    qint64 removed;
    QString inserted;
};

// Applies the edit to the model text and journals it as the window does.
void apply(RecoveryJournal &journal, QString &model, const Edit &edit)
{
    // The model changes first because add_edit takes the length of the text after the edit.
    // Inserting 5 characters into 4 has to be journaled with 9.
    model.replace(edit.position, edit.removed, edit.inserted);
    journal.add_edit(edit.position, edit.removed, edit.inserted, model.size());
}

// Names no source file, so a test that uses the header as it is must call add_copy before its
// edits to give them a base. The tests on a file fill in the path, the stamp and base_chars
// themselves.
JournalHeader untitled(const QString &id)
{
    JournalHeader header;
    header.id = id;
    header.codec = QStringLiteral("utf-8");
    header.mode = QStringLiteral("Plain Text");
    header.line_end = QStringLiteral("lf");
    return header;
}

// Gives an empty path when there are no journals or more than one, so a test that writes two must
// build their names itself. QDir::System also lists entries such as dangling links.
QString only_journal(const QString &folder)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::System);
    return names.size() == 1 ? QDir(folder).filePath(names.first()) : QString();
}

} // namespace

class TestRecoveryJournal : public QObject {
    Q_OBJECT
private:
    // Shared by all tests of the run. Only the recovery folder inside it is cleared between them,
    // so a file put directly here stays until a test removes it.
    QTemporaryDir _dir;
    QString folder() const { return _dir.filePath(QStringLiteral("recovery")); }

private slots:
    void init()
    {
        // Runs before each test and each data row. Without the removal a journal of the previous
        // row would still be there, and only_journal would find two files and return nothing.
        QDir(folder()).removeRecursively();
        QString error;
        QVERIFY2(RecoveryJournal::prepare_folder(folder(), &error), qPrintable(error));
    }

    void the_folder_is_the_users_alone()
    {
        // lstat describes the entry itself, so a link standing in for the folder would not pass as
        // the folder it points to. The mask keeps the nine permission bits, of which only the
        // owner's three may be set.
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(folder()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        // A link in its place is refused, not followed.
        const QString link = _dir.filePath(QStringLiteral("linked"));
        // The link leads to a directory that exists, so following it would have worked and the
        // refusal comes from its being a link.
        QVERIFY(QFile::link(_dir.path(), link));
        QString error;
        QVERIFY(!RecoveryJournal::prepare_folder(link, &error));
        QVERIFY(error.contains(QStringLiteral("link")));
    }

    void edits_replay_to_the_text_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QList<Edit>>("edits");
        // Each position is one past the character before, as when typing: "a", "ab", "abc".
        QTest::newRow("typing") << QString() << QList<Edit>{{0, 0, "a"}, {1, 0, "b"}, {2, 0, "c"}};
        QTest::newRow("line breaks as block separators")
            << QStringLiteral("one\ntwo") << QList<Edit>{{3, 0, QString(QChar(QChar::ParagraphSeparator))}};
        // Each edit counts in the text the last one left: "abcdef" loses "bc" and is "adef", loses
        // "a" and is "def", loses its third character and is "de".
        QTest::newRow("removes") << QStringLiteral("abcdef") << QList<Edit>{{1, 2, ""}, {0, 1, ""}, {2, 1, ""}};
        // "HELLO world" becomes "HELLO there, all", which is 6 + 10 = 16 characters, so the last
        // edit replaces the whole text with "x".
        QTest::newRow("replaces") << QStringLiteral("hello world")
                                  << QList<Edit>{{0, 5, "HELLO"}, {6, 5, "there, all"}, {0, 16, "x"}};
        QTest::newRow("all removed") << QStringLiteral("gone") << QList<Edit>{{0, 4, ""}};
        // Positions count UTF-16 units, not characters. The emoji takes two of them, so removing 2
        // at position 1 takes the whole surrogate pair and leaves "aé".
        QTest::newRow("outside the BMP") << QStringLiteral("a") << QList<Edit>{{1, 0, QStringLiteral("😀é")}, {1, 2, ""}};
    }
    void edits_replay_to_the_text()
    {
        QFETCH(QString, start);
        QFETCH(QList<Edit>, edits);
        QString model = start;
        {
            RecoveryJournal journal(folder(), untitled(QStringLiteral("replay")));
            // With no source file behind the document this copy is the base on which the edits are
            // replayed, so it goes in before the first of them.
            journal.add_copy(model);
            for (const Edit &edit : edits)
                apply(journal, model, edit);
            // The journal may be written on another thread, so the file is complete for reading
            // only after this wait.
            journal.wait_written();
        }
        const RecoveredDocument doc = RecoveryJournal::read(only_journal(folder()));
        QVERIFY2(doc.ok, qPrintable(doc.problem));
        QVERIFY(!doc.damaged);
        // The journal gives paragraph separators back as newlines, while the model still holds
        // what was inserted. Both are one unit long, so the lengths passed to add_edit hold either
        // way.
        model.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
        QCOMPARE(doc.text, model);
        // Counts the edits replayed, without the copy they start from.
        QCOMPARE(doc.edits, int(edits.size()));
    }

    // With no thread to write on (memory ran out), the journal is written as it is
    // handed over, and still reads back.
    void written_without_a_thread()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer cannot run under an address-space limit");
#endif
        const QString where = folder();
        const int status = in_capped_child(1024 * 1024, [&where] {
            RecoveryJournal journal(where, untitled(QStringLiteral("threadless")));
            journal.add_copy(QStringLiteral("base"));
            // The last argument is the length after the edit: 4 for "base" and 5 for " text".
            journal.add_edit(4, 0, QStringLiteral(" text"), 9);
            journal.wait_written();
            // An error the journal ran into in the child comes out as 1 in the status compared
            // below. The text itself is checked here in the parent, from the file the child wrote.
            return journal.error().isEmpty() ? 0 : 1;
        });
        QCOMPARE(status, 0);
        const RecoveredDocument doc = RecoveryJournal::read(only_journal(folder()));
        QVERIFY2(doc.ok, qPrintable(doc.problem));
        QCOMPARE(doc.text, QStringLiteral("base text"));
    }

    // A file-backed document journals only its edits; the base is the file read again
    // with the codec it was read with, whichever that was.
    void edits_on_the_file_as_read_data()
    {
        QTest::addColumn<QString>("codec");
        for (const QString &codec : TextCodec::names())
            QTest::newRow(qPrintable(codec)) << codec;
    }
    void edits_on_the_file_as_read()
    {
        QFETCH(QString, codec);
        const QString path = _dir.filePath(QStringLiteral("source.txt"));
        const QString original = QStringLiteral("first line\nsecond line\n");
        QVERIFY(put_file(path, TextCodec::for_name(codec)->encode(original)));
        // The model and base_chars come from the bytes decoded again, not from `original`, because
        // the journal's positions refer to the text as the editor gets it from the file.
        const TextResult read = TextFile::decode_for_editing(TextFile::read_bytes(path).bytes, codec);
        QVERIFY(read.ok);
        JournalHeader header = untitled(QStringLiteral("file-") + codec);
        header.path = path;
        header.codec = codec;
        header.stamp = DiskStamp::read(path);
        header.base_chars = read.text.size();
        QString model = read.text;
        {
            // No add_copy here: the header's path, codec, stamp and base_chars tell the reader
            // which text the edits apply to.
            RecoveryJournal journal(folder(), header);
            apply(journal, model, {0, 5, QStringLiteral("FIRST")});
            // The size is taken before the edit is applied, so this inserts at the very end.
            // "FIRST" is as long as "first", so the end has not moved since the file was read.
            apply(journal, model, {model.size(), 0, QStringLiteral("third")});
            journal.wait_written();
        }
        const RecoveredDocument doc = RecoveryJournal::read(only_journal(folder()));
        QVERIFY2(doc.ok, qPrintable(doc.problem));
        QCOMPARE(doc.header.codec, codec);
        QCOMPARE(doc.header.path, path);
        QCOMPARE(doc.text, model);
        QVERIFY(!doc.source_changed);
        QFile::remove(path);
    }

    // Writes two journals for one file, one that relies on the file and one that carries its own
    // copy, and then changes the file. The first can no longer be rebuilt; the second can, and
    // only reports the change.
    void a_changed_source_is_told()
    {
        const QString path = _dir.filePath(QStringLiteral("changed.txt"));
        QVERIFY(put_file(path, "base\n"));
        JournalHeader header = untitled(QStringLiteral("changed"));
        header.path = path;
        header.stamp = DiskStamp::read(path);
        // The length of "base\n"; the edit below adds one character and so gives 6.
        header.base_chars = 5;
        {
            RecoveryJournal on_file(folder(), header);
            on_file.add_edit(0, 0, u"x", 6);
            on_file.wait_written();
        }
        header.id = QStringLiteral("copied");
        // Here -1 goes with a journal whose base is the copy added next, not the file. Path and
        // stamp stay, so the reader can still tell that the source changed.
        header.base_chars = -1;
        {
            RecoveryJournal copied(folder(), header);
            copied.add_copy(u"base\n");
            copied.add_edit(0, 0, u"y", 6);
            copied.wait_written();
        }
        QVERIFY(put_file(path, "another text altogether\n"));
        // Two journals are in the folder, so only_journal would return nothing. A journal's file
        // name is its header id with ".journal" after it.
        const RecoveredDocument without_copy = RecoveryJournal::read(QDir(folder()).filePath("changed.journal"));
        QVERIFY(!without_copy.ok);
        QVERIFY(without_copy.problem.contains(QStringLiteral("changed on disk")));
        const RecoveredDocument with_copy = RecoveryJournal::read(QDir(folder()).filePath("copied.journal"));
        QVERIFY(with_copy.ok);
        QVERIFY(with_copy.source_changed);
        QCOMPARE(with_copy.text, QStringLiteral("ybase\n"));
    }

    // Damage past the last whole record leaves everything before it.
    void damage_keeps_what_is_whole_data()
    {
        // Each row harms only the last of four edits, the one that adds "d", so "abc" is expected
        // throughout.
        QTest::addColumn<int>("cut");        // bytes taken off the end
        QTest::addColumn<int>("flip_back");  // a byte this far from the end flipped (0: none)
        QTest::addColumn<QString>("expected");
        QTest::newRow("torn last record") << 3 << 0 << QStringLiteral("abc");
        QTest::newRow("only its frame left") << 2 + 1 + 32 + 4 << 0 << QStringLiteral("abc");
        QTest::newRow("flipped byte in the last record") << 0 << 1 << QStringLiteral("abc");
        // The flipped byte is 43 from the end, four further back than where the row above cuts
        // (39).
        QTest::newRow("flipped length of the last record") << 0 << 2 + 1 + 32 + 8 << QStringLiteral("abc");
    }
    void damage_keeps_what_is_whole()
    {
        QFETCH(int, cut);
        QFETCH(int, flip_back);
        QFETCH(QString, expected);
        QString model;
        {
            RecoveryJournal journal(folder(), untitled(QStringLiteral("damaged")));
            journal.add_copy(model);
            // One add_edit for each letter, so that "d" has a record of its own and losing it
            // costs nothing else.
            for (const char *key : {"a", "b", "c", "d"})
                apply(journal, model, {model.size(), 0, QString::fromLatin1(key)});
            journal.wait_written();
        }
        const QString file = only_journal(folder());
        QByteArray bytes = file_bytes(file);
        bytes.chop(cut);
        // Counted from the end, so 1 is the last byte. The XOR turns one bit over, which changes
        // the byte whatever its value.
        if (flip_back > 0)
            bytes[bytes.size() - flip_back] = char(bytes[bytes.size() - flip_back] ^ 0x40);
        // Truncating rewrites the same file and keeps its mode. A journal open to others is
        // refused, so a new file with wider permissions would test something else.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        const RecoveredDocument doc = RecoveryJournal::read(file);
        // A damaged journal can still be ok: the text up to the damage is returned, with `damaged`
        // set and a problem to show.
        QVERIFY(doc.ok);
        QVERIFY(doc.damaged);
        QVERIFY(!doc.problem.isEmpty());
        QCOMPARE(doc.text, expected);
    }

    void a_damaged_header_is_not_read()
    {
        {
            RecoveryJournal journal(folder(), untitled(QStringLiteral("header")));
            journal.add_copy(u"text");
            journal.wait_written();
        }
        const QString file = only_journal(folder());
        QByteArray bytes = file_bytes(file);
        // One bit is enough for the whole journal to be refused, though the copy after the header
        // is whole. Damage further on costs only the records from there.
        bytes[20] = char(bytes[20] ^ 1);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        const RecoveredDocument doc = RecoveryJournal::read(file);
        QVERIFY(!doc.ok);
        QVERIFY(doc.problem.contains(QStringLiteral("header")));
    }

    // Edits that outgrow the text give way to a copy, in a file that replaces the old one.
    void a_restart_with_a_copy_replaces_the_edits()
    {
        QString model = QStringLiteral("start");
        RecoveryJournal journal(folder(), untitled(QStringLiteral("restart")));
        journal.add_copy(model);
        // Each "k" is a record of its own, so the file holds a copy of 5 characters and 50 edits,
        // for a text of 55 characters.
        for (int i = 0; i < 50; ++i)
            apply(journal, model, {0, 0, QStringLiteral("k")});
        journal.wait_written();
        // Taken after the wait; before it some edits might not be in the file yet, and the
        // comparison below would mean little.
        const qint64 before = QFileInfo(journal.file_path()).size();
        journal.restart_with_copy(model);
        apply(journal, model, {model.size(), 0, QStringLiteral("!")});
        journal.wait_written();
        QVERIFY(QFileInfo(journal.file_path()).size() < before);
        QVERIFY(journal.edit_bytes() < 100);   // the one edit after the copy
        // read takes the journal while its writer is still alive; only scan passes over it.
        const RecoveredDocument doc = RecoveryJournal::read(journal.file_path());
        QVERIFY(doc.ok);
        QCOMPARE(doc.text, model);
        // Counting starts again at the copy, so this is 1 and not 51.
        QCOMPARE(doc.edits, 1);
        journal.remove();
        QVERIFY(!QFile::exists(journal.file_path()));
    }

    void a_journal_in_use_is_not_scanned()
    {
        // Held by pointer so that the writer can be destroyed in the middle of the test while its
        // file stays.
        auto journal = std::make_unique<RecoveryJournal>(folder(), untitled(QStringLiteral("live")));
        journal->add_copy(u"typed");
        journal->wait_written();
        QVERIFY(RecoveryJournal::scan(folder()).isEmpty());
        journal.reset();   // the writer is gone (a killed window): the journal is found
        const QList<RecoveredDocument> found = RecoveryJournal::scan(folder());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().text, QStringLiteral("typed"));
    }

    void journals_not_the_users_own_are_skipped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link") << "link";
        QTest::newRow("open to others") << "mode";
        QTest::newRow("another user's") << "owner";
    }
    void journals_not_the_users_own_are_skipped()
    {
        QFETCH(QString, kind);
        {
            // The writer must be gone before the scan, or the journal would be passed over as one
            // in use and the list would be empty.
            RecoveryJournal journal(folder(), untitled(QStringLiteral("real")));
            journal.add_copy(u"secret");
            journal.wait_written();
        }
        const QString real = QDir(folder()).filePath(QStringLiteral("real.journal"));
        QString file = real;
        if (kind == QLatin1String("link")) {
            const QString outside = _dir.filePath(QStringLiteral("outside.journal"));
            QFile::remove(outside);
            // The file outside is a whole, readable journal, so the link is the only ground for
            // refusing it. It was removed first because QFile::rename does not overwrite.
            QVERIFY(QFile::rename(real, outside));
            file = QDir(folder()).filePath(QStringLiteral("link.journal"));
            QVERIFY(QFile::link(outside, file));
        } else if (kind == QLatin1String("mode")) {
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        } else {
            if (::geteuid() != 0)
                QSKIP("giving a file to another user needs root");
            QCOMPARE(::chown(QFile::encodeName(file).constData(), other_user::Nobody, other_user::Nobody), 0);
        }
        const QList<RecoveredDocument> found = RecoveryJournal::scan(folder());
        // A refused journal is still listed, with a problem and without any text, so the caller
        // can tell the user about it.
        QCOMPARE(found.size(), 1);
        QVERIFY(!found.first().ok);
        QVERIFY(found.first().text.isEmpty());
        QVERIFY(!found.first().problem.isEmpty());
        QFile::remove(file);
    }
};

// Runs the tests under a QCoreApplication, with no display needed. The include below brings in the
// meta-object code that Q_OBJECT needs in a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRecoveryJournal)
#include "tst_recoveryjournal.moc"
