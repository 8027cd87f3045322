#pragma once
#include "platform/CursorId.h"

// Cursors that decorations, images and the image pane ask for. The GUI maps
// each identifier to a cursor of its own. The program's cursor resources keep
// their resource numbers; the standard cursors keep the system's numbers.
constexpr CursorId kCursorArrow = 32512;        // standard arrow
constexpr CursorId kCursorSizeNWSE = 32642;     // north-west/south-east sizing
constexpr CursorId kCursorSizeNESW = 32643;     // north-east/south-west sizing
constexpr CursorId kCursorSizeWE = 32644;       // west/east sizing
constexpr CursorId kCursorSizeNS = 32645;       // north/south sizing
constexpr CursorId kCursorNo = 32648;           // "not allowed"
constexpr CursorId kCursorWait = 32514;         // busy
constexpr CursorId kCursorHand = 144;           // moving a whole decoration
constexpr CursorId kCursorCornerTopLeft = 145;  // placing a corner marker, by corner
constexpr CursorId kCursorCornerTopRight = 146;
constexpr CursorId kCursorCornerBottomLeft = 147;
constexpr CursorId kCursorCornerBottomRight = 148;
constexpr CursorId kCursorFixedRect = 149;      // placing the fixed-size rectangle
constexpr CursorId kCursorCropRect = 150;       // drawing a cropping rectangle
constexpr CursorId kCursorEdit = 178;           // a plain decoration; a seam's edit handle
constexpr CursorId kCursorDelete = 181;         // a click deletes the decoration
