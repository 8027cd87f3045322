#pragma once
#include <string>

class CImage;

// The image size and resolution panel of "Save View As" and of the image
// properties: printed size and resolution of an image of fixed pixel size,
// in inches, centimetres or unknown units, the two resolutions optionally
// kept equal. The dialogs show its texts and pass on what the user typed.
class CImageSizePanel {
public:
    enum EField { kWidth, kHeight, kHorizontal, kVertical };
    enum EUnit { kUnknown, kInch, kCentimetre };
    // Shown for a size whose resolution is 0.
    static constexpr float kNoSize = 99999.0f;

    // From the image's pixel size, resolution and unit (outside 0..2 counts as unknown).
    void Start(const CImage& image);
    void Start(int widthPixels, int heightPixels, int unit, float xResolution, float yResolution);

    // What the fields show: sizes "%.2f", resolutions "%.1f" ("1" in unknown units).
    std::string Text(EField field) const;
    std::string PixelText(bool bVertical) const;   // "%d"
    std::string SizeCaption() const;                // "Image size (inches)", ...
    // The number fields and "Isometric" can be edited (a known unit).
    bool FieldsEnabled() const { return m_nUnit != kUnknown; }

    void SetUnit(int unit);
    // Typing in a field marks its direction as the last edited one.
    void OnTyped(EField field);
    // A changed field lost the focus: takes its value and recomputes the others.
    void OnFieldChanged(EField field, const std::string& text);
    void SetIsometric(bool bIsometric);

    // The whole trimmed text is one finite number above 0.
    static bool ParsePositive(const std::string& text, double& value);
    // The first of W, Horizontal, H, Vertical whose text is not a positive
    // number, or -1; texts indexed by EField.
    static int FirstInvalid(const std::string texts[4]);

    // The image takes the panel's resolutions and unit.
    void ApplyTo(CImage& image) const;

    int m_nWidthPixels = 0, m_nHeightPixels = 0;
    bool m_bLastEditedVertical = false;
    float m_fHeightUnits = 0, m_fWidthUnits = 0;
    float m_fXResolution = 1, m_fYResolution = 1;
    bool m_bIsometric = false;
    int m_nUnit = kUnknown;

private:
    void RecomputeSizes();
    static float SizeFor(int pixels, float resolution);
};
