#pragma once

#include <QTextEdit>

// Qt's text layout gives up on a block of more than about 68 million characters: the
// glyph buffer it asks for is counted in an int that overflows, the block is left with
// no laid-out line, and QPlainTextEdit's painting of a full-width selection whose cursor
// has no selection then asks that missing line for its start (a null engine: SIGSEGV).
// Blocks past LongBlockLength therefore get their full-width marks painted another way.
namespace LongBlocks {

// Half the length where Qt fails for plain Latin text: scripts that shape into more
// glyphs than characters reach Qt's limit earlier.
constexpr int LongBlockLength = 1 << 25;

// The selection as it can be painted safely: a full-width mark without a selection on
// a block longer than the limit becomes a plain selection of that whole block, which
// looks the same on a line wider than the view. Everything else comes back unchanged.
QTextEdit::ExtraSelection paintable(QTextEdit::ExtraSelection selection, int limit = LongBlockLength);

} // namespace LongBlocks
