#pragma once
#include <string>

#include "platform/CRangeCheck.h"

class CImage;
class CPanoramaDoc;

// What the "Focal length" dialog does, without its window: the four values
// of its controls, loaded from the project, the "Fine tune" button's rule
// and action, the range checks of OK and the store into the project (Cancel
// simply drops the model).
class CFocalLengthDialogModel {
public:
    // pImage: the image shown, or null.
    CFocalLengthDialogModel(CPanoramaDoc* pDoc, CImage* pImage);

    enum EField { kFocalLength, kMaxStep, kMinStep };

    // The three numbers as the controls show them ("%.2f").
    static std::string Format(double v);
    // The range a field accepts.
    static CRangeCheck Range(EField field);
    // Enabled with an image that is a panorama or a pair image, and the flat film plane selected.
    bool IsFineTuneEnabled() const;
    // Asks the project's estimate for the entered focal length; a positive
    // result becomes the entered value, rounded to two decimals (halves away
    // from zero). False when nothing changed.
    bool FineTune();
    // The range checks of OK: false with the text the framework shows.
    bool Validate(std::string& message) const;
    // OK: checks, then stores the four settings; false (nothing stored) when a check fails.
    bool Store(std::string& message);

    double m_dFocalLength = 0;   // 1 .. 1000 mm
    int m_nFilmPlane = 0;        // 0 flat, 1 curved
    double m_dMaxStep = 0;       // 1 .. 100 mm
    double m_dMinStep = 0;       // 0.01 .. 1 mm

private:
    static double CFocalLengthDialogModel::* const s_fields[3];   // by EField

    CPanoramaDoc* m_pDoc;
    CImage* m_pImage;
};
