#pragma once
#include "image/CImage.h"

// Imported image stored under this class name by older projects: behaves as
// a plain imported image and is written back under the same name.
class CTiffImage : public CImage {
    DECLARE_SERIAL(CTiffImage)
public:
    CTiffImage() = default;
    ~CTiffImage() override;
    void Serialize(CArchive& ar) override;
};
