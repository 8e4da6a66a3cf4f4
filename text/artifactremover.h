#pragma once

#include <QString>

// What Remove Artifacts takes out of a document. Its question promises "all control
// characters and invisible characters", naming zero-width spaces, so on top of the
// aggressive clean it drops the C1 controls U+0080-U+009F, U+200B and a stray U+FEFF.
// The zero-width joiner and non-joiner stay: they hold emoji sequences and the shaping
// of Persian and Indic words together, and taking them out would change visible text.
class ArtifactRemover
{
public:
    static QString remove_artifacts(QString text);
    static bool is_artifact(char16_t c);
};
