#pragma once
#include <string>

class CPanoramaDoc;

// The "Resize image" dialog without its window: the source's size, the new
// size as its two fields hold it, "Keep aspect ratio" and the aspect mode
// (0 both sizes as typed, 1 the height follows the width, 2 the width
// follows the height). Typing into one field while the aspect is kept
// makes the other follow and that field the leading one. The fields take
// any unsigned number, 0 included (an empty image); OK refuses only text
// that is no such number.
class CResizeDialogModel {
public:
    enum EField { kWidth, kHeight };

    // Opens on a source of ws x hs with the project's last resize values.
    void Start(int ws, int hs, const CPanoramaDoc& doc);
    void Start(int ws, int hs, int width, int height, int aspect);

    // The user changed a field's text.
    void OnEdited(EField field, const std::string& text);
    void OnKeepClicked(bool bChecked);

    // OK: true when both fields hold unsigned numbers; otherwise the
    // message to show and the field to focus.
    bool Check(std::string& message, EField& bad) const;
    // After a successful check: the new size and mode become the project's.
    void Store(CPanoramaDoc& doc) const;

    const std::string& Text(EField field) const { return m_strText[field]; }
    bool IsKept() const { return m_bKeep; }
    int Aspect() const { return m_nAspect; }
    int SourceWidth() const { return m_nSourceWidth; }
    int SourceHeight() const { return m_nSourceHeight; }

private:
    static bool Parse(const std::string& text, int& value, std::string* pMessage = nullptr);
    // The dependent field follows the leading one by the current mode.
    void Follow();

    int m_nSourceWidth = 0, m_nSourceHeight = 0;
    int m_nAspect = 0;
    bool m_bKeep = false;
    std::string m_strText[2];
};
