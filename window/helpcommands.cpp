// Help and About.
#include "window/editormain.h"

#include "window/prompter.h"

#include <QAction>

namespace {

// Adjacent pieces join into one zero-terminated UTF-16 literal, which help_text() relies on. The
// shortcuts are typed in by hand, so a changed key binding needs a change here too.
const char16_t *const HelpText =
    u"Quillmire - User Guide\n\n"
    u"All commands target the clicked tab. Compare is whitespace-sensitive with character-level highlights.\n\n"
    u"Right-click or click inside a tab to make it the target for File/Edit/Compare actions.\n"
    u"Use Compare \u2192 Compare\u2026 or Compare with open tab\u2026; the clicked tab is the base side.\n\n"
    u"Keyboard shortcuts: Ctrl+Shift+, (Move Tab Left), Ctrl+Shift+. (Move Tab Right)";

} // namespace

void EditorMain::_create_help_actions()
{
    help_act = _make_action(QStringLiteral("Help"), QKeySequence(), &EditorMain::help_user_guide);
    about_act = _make_action(QStringLiteral("About"), QKeySequence(), &EditorMain::help_about);
}

QString EditorMain::help_text()
{
    // Given no length, fromUtf16 reads up to the terminating zero and copies, so a zero inside
    // HelpText would cut the guide short.
    return QString::fromUtf16(HelpText);
}

QString EditorMain::about_text()
{
    // QUILLMIRE_VERSION has to be a macro holding a string literal: it is joined with its
    // neighbours at compile time, which a number or a variable could not be.
    return QStringLiteral("Quillmire " QUILLMIRE_VERSION "\n\n"
                          "A text and code editor for text that arrives in the wrong encoding, "
                          "for comparing two documents line by line, and for checking and running "
                          "Python scripts.\n\n"
                          "Ulvenmark");
}

void EditorMain::help_user_guide()
{
    prompter().information(this, QStringLiteral("Help"), help_text());
}

void EditorMain::help_about()
{
    prompter().about(this, QStringLiteral("About"), about_text());
}
