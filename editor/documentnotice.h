#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

// A strip across the top of an editor that tells what opening the file changed in its
// text and what Save will write. It is not modal: it stays until the user dismisses it
// or the document is closed. The editor lays it out above the text, as it lays out the
// ruler beside it, so a tab's widget stays the editor itself.
class DocumentNotice : public QFrame {
    Q_OBJECT
public:
    explicit DocumentNotice(QWidget *parent = nullptr);

    void set_text(const QString &text);
    QString text() const;
    QToolButton *dismiss_button() const { return _dismiss; }
    // The button that keeps the file's line endings ("Keep CR LF"); hidden with an
    // empty label.
    void set_line_end_action(const QString &label);
    QToolButton *line_end_button() const { return _line_end; }
    // A button beside Dismiss that offers what to do about the notice ("Reload"); an
    // empty label hides it. It says action_clicked.
    void set_action(const QString &label);
    QToolButton *action_button() const { return _action; }
    // The height the strip needs at that width, its text wrapped.
    int height_for(int width) const;
    void dismiss();

signals:
    void dismissed();
    void line_end_chosen();
    void action_clicked();

private:
    QLabel *_label = nullptr;
    QToolButton *_dismiss = nullptr;
    QToolButton *_line_end = nullptr;
    QToolButton *_action = nullptr;
};
