/*
 * Runs TextCleaner's aggressive clean first, then drops each remaining UTF-16 unit that
 * is_artifact() picks out.
 */
#include "text/artifactremover.h"

#include "text/textcleaner.h"

bool ArtifactRemover::is_artifact(char16_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0x200B || c == 0xFEFF;
}

QString ArtifactRemover::remove_artifacts(QString text)
{
    text = TextCleaner::clean_aggressive(std::move(text));
    text.removeIf([](QChar c) { return is_artifact(c.unicode()); });
    return text;
}
