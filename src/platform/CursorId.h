#pragma once

// Cursors are named by identifiers that the GUI maps to its own cursors.
// 0 means "no cursor": the caller shows its own.
using CursorId = int;
constexpr CursorId kNoCursor = 0;
