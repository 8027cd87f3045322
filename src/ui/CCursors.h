#pragma once
#include <QCursor>

#include "platform/CursorId.h"

// The engine's cursor identifiers as Qt cursors: the standard ones by shape,
// the program's own (corner placement, delete) drawn once as bitmaps.
class CCursors {
public:
    static QCursor ToQt(CursorId cursor);
};
