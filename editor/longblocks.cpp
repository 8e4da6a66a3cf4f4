/*
 * Swaps a cursor-only full-width mark on an over-long block for an ordinary selection, working on
 * its own copy.
 */
#include "editor/longblocks.h"

#include <QTextBlock>

namespace LongBlocks {

QTextEdit::ExtraSelection paintable(QTextEdit::ExtraSelection selection, int limit)
{
    if (!selection.format.boolProperty(QTextFormat::FullWidthSelection) || selection.cursor.hasSelection())
        return selection;
    const QTextBlock block = selection.cursor.block();
    if (block.length() <= limit)
        return selection;
    selection.format.clearProperty(QTextFormat::FullWidthSelection);
    selection.cursor.setPosition(block.position());
    // length() counts the block separator: position 100 and length 11 select 100 to 110.
    selection.cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    return selection;
}

} // namespace LongBlocks
