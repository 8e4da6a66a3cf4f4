// The digest commands: MD5, SHA-1, SHA-256 and SHA-512 of the document or of a file.
#include "window/editormain.h"

#include "editor/codeeditor.h"
#include "text/textcleaner.h"
#include "text/textcodec.h"
#include "tools/digest.h"
#include "window/prompter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QStatusBar>
#include <QTextBlock>

namespace {

struct HashKind {
    const char *algo;
    const char *label;
};

constexpr HashKind HashKinds[] = {
    {"md5", "MD5"}, {"sha1", "SHA-1"}, {"sha256", "SHA-256"}, {"sha512", "SHA-512"}};

// The document's plain text in UTF-8, as QTextDocument::toPlainText gives it: lines
// joined by LF, a no-break space as a space and a line separator as a line break, and
// "?" for an unpaired surrogate. Fed in slices of blocks, so a big document is never
// copied whole.
void add_document_text(Digest &digest, const QTextDocument &document)
{
    const std::optional<TextCodec> utf8 = TextCodec::for_name(u"utf-8");
    constexpr qsizetype Slice = 1 << 20;
    QString pending;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            pending.append(QLatin1Char('\n'));
        pending.append(block.text());
        if (pending.size() >= Slice) {
            // A surrogate pair split between slices would come out as two "?".
            qsizetype cut = pending.size();
            if (pending.at(cut - 1).isHighSurrogate())
                --cut;
            pending = TextCleaner::plain_text_form(std::move(pending));
            digest.add(utf8->encode(QStringView(pending).first(cut)));
            pending.remove(0, cut);
        }
    }
    digest.add(utf8->encode(TextCleaner::plain_text_form(std::move(pending))));
}

} // namespace

void EditorMain::_create_hash_actions()
{
    QAction **document[] = {&hash_md5_act, &hash_sha1_act, &hash_sha256_act, &hash_sha512_act};
    QAction **file[] = {&hash_file_md5_act, &hash_file_sha1_act, &hash_file_sha256_act,
                        &hash_file_sha512_act};
    for (int i = 0; i < 4; ++i) {
        const QString algo = QString::fromLatin1(HashKinds[i].algo);
        const QString label = QString::fromLatin1(HashKinds[i].label);
        *document[i] = new QAction(label, this);
        connect(*document[i], &QAction::triggered, this, [this, algo] { compute_hash(algo, false); });
        *file[i] = new QAction(label, this);
        connect(*file[i], &QAction::triggered, this, [this, algo] { compute_hash(algo, true); });
    }
}

void EditorMain::compute_hash(const QString &algo, bool from_file)
{
    std::unique_ptr<Digest> digest = Digest::create(algo);
    if (!digest) {
        prompter().critical(this, QStringLiteral("Error"), QStringLiteral("Unsupported algorithm: %1").arg(algo));
        return;
    }
    const QString name = Digest::display_name(algo);
    QString hex;
    QString subject;
    if (from_file) {
        const QString path = prompter().getOpenFileName(this, QStringLiteral("Select File"), QString(),
                                                        AllFilesFilter);
        if (path.isEmpty())
            return;
        const Digest::FileResult result = Digest::of_file(algo, path);
        if (!result.ok) {
            prompter().critical(this, QStringLiteral("Hash Error"), result.error);
            return;
        }
        hex = result.hex;
        subject = QFileInfo(path).fileName();
    } else {
        CodeEditor *editor = _command_target(Need::WholeText);
        if (!editor)
            return;
        add_document_text(*digest, *editor->document());
        hex = digest->hex_result();
        subject = QStringLiteral("document");
    }
    QApplication::clipboard()->setText(hex);
    prompter().information(this, name,
                           QStringLiteral("%1(%2) =\n%3\n\n\u2705 Copied to clipboard.").arg(name, subject, hex));
    _show_status(QStringLiteral("%1 copied to clipboard").arg(name), 3000);
}
