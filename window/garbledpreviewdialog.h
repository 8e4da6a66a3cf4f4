#pragma once

#include "text/encodingcandidates.h"
#include "text/mojibakerepair.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

class Prompter;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The encoding preview: the file's readings under the candidate codecs, one row each,
// the start of the current one beside the list, and the choice of the reading to apply.
// The file's bytes are read once by the caller and kept; each reading is decoded when it
// is needed, so a big file costs one copy of its bytes, not eleven texts.
class GarbledPreviewDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr qsizetype PreviewLimit = 2000;
    // Above this size the marker scores the start of each reading only, and a repair
    // plan seen in the start is checked on the whole file when the user applies it:
    // each check decodes the whole file, seconds for a file of hundreds of MB.
    static constexpr qsizetype WholeFileCheckLimit = 32 * 1000 * 1000;

    // A row of the preview map: the reading's codec, and whether the user cleaned it.
    struct Entry {
        QString codec;
        bool cleaned = false;
        bool repaired = false;     // the mojibake repair plan was applied to this reading
        QString repaired_text;     // then: the repaired text before normalising
    };

    // rows: the candidates whose read succeeded, in list order; codec: the document's.
    GarbledPreviewDialog(Prompter &prompter, const QByteArray &bytes,
                         const QList<EncodingCandidate> &rows, const QString &codec,
                         QWidget *parent = nullptr);

    void on_selection_changed();
    void on_clean_artifacts();
    void on_use();
    void on_repair_plan();

    // The stored text of the current row, decoded in full.
    TextResult chosen_text() const;
    // Whether the reading to apply went through the mojibake repair plan.
    bool chosen_repaired() const;
    // Marks the likeliest reading: one the repair plan explains, else the one with the
    // fewest replacement characters, then the fewest suspicious ones.
    void mark_best_reading();

    QMap<QString, Entry> preview_map;
    QString selected_codec;    // empty: none selected
    bool cleaned = false;
    QString best_row;          // empty until mark_best_reading ran

    QLabel *header = nullptr;
    QListWidget *list = nullptr;
    QPlainTextEdit *preview = nullptr;
    QPushButton *clean_button = nullptr;
    QPushButton *use_button = nullptr;
    QPushButton *cancel_button = nullptr;
    QLabel *plan_label = nullptr;
    QPushButton *plan_button = nullptr;

signals:
    void status_message(const QString &message, int milliseconds);

private:
    const Entry *_current_entry() const;
    void _show_entry(const Entry &entry);
    void _offer_plan(const Entry &entry);
    // The plan of a reading, worked out once: checked on the whole file up to
    // WholeFileCheckLimit, above it as far as the start shows.
    const MojibakePlan &_plan_for(const QString &codec);

    Prompter &_prompter;
    QByteArray _bytes;
    QMap<QString, MojibakePlan> _plans;   // by codec, once worked out
};
