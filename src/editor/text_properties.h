#pragma once

#include <QTextFormat>

namespace lumora {

// Custom QTextFormat properties that carry the stored document inside the live QTextDocument.
// Display styling never reads or writes these; serialisation reads nothing else.
namespace TextProperty {
enum : int {
    // Block format
    BlockKind = QTextFormat::UserProperty + 1, // int, Block::Kind
    ScriptType,                                // QString
    OutlineLevel,                              // int
    Direction,                                 // QString "ltr"/"rtl"; absent = null
    BlockAlignment,                            // QString, the stored `format` member
    Indent,                                    // int
    BlockTextFormat,                           // int `textFormat`
    BlockTextStyle,                            // QString `textStyle`
    EmptyRoot,                                 // bool: the block stands in for a root without children
    DualDialogue,                              // bool: the `dualDialogue` member of a cue

    // Char format
    FormatBits = QTextFormat::UserProperty + 64, // int, every stored bit (bold 1, italic 2, underline 8, ...)
    Detail,                                      // int
    Mode,                                        // QString, absent = "normal"
    Style,                                       // QString
    CommentId,                                   // QString; present = comment run
    CommentColor,                                // QString
    IsTab,                                       // bool: this character is a `tab` node
};
} // namespace TextProperty

} // namespace lumora
