#include "text/artifactremover.h"

#include "text/textcleaner.h"

bool ArtifactRemover::isArtifact(char16_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0x200B || c == 0xFEFF;
}

QString ArtifactRemover::removeArtifacts(QString text)
{
    text = TextCleaner::cleanAggressive(std::move(text));
    text.removeIf([](QChar c) { return isArtifact(c.unicode()); });
    return text;
}
