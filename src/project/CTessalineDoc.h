#pragma once
#include "project/CPanoramaDoc.h"

// The project document under its older name: registered so that the name
// resolves, adds nothing.
class CTessalineDoc : public CPanoramaDoc {
    DECLARE_SERIAL(CTessalineDoc)
};
