#pragma once
#include <string>

class CPanoramaDoc;

// The arithmetic and validation of the "Trimming properties" dialog without
// its window: the fields hold the texts of the dialog's edits. The GUI
// dialog forwards its edit notifications here and shows the fields.
class CTrimmingProperties {
public:
    // Tools of the three radio buttons: "Corners", "&Fixed size rectangle",
    // "Cro&pping-style rectangle".
    static constexpr int s_tools[3] = {3, 2, 1};
    enum EEdge { kTop, kLeft, kRight, kBottom };
    // The fields' ranges: sizes 0..s_nMaxSize, edges -s_nMaxEdge..s_nMaxEdge.
    static constexpr int s_nMaxSize = 10000, s_nMaxEdge = 100;

    // Fields from the project; a tool outside the table selects "Corners".
    void Open(const CPanoramaDoc& doc);
    // The user typed a size: the edges no longer recompute it.
    void EditWidth(const std::string& text);
    void EditHeight(const std::string& text);
    // The user typed an edge: while no size was typed, a non-zero W or H is
    // recomputed so that the untrimmed size stays the project's.
    void EditEdge(EEdge edge, const std::string& text);
    void ChooseButton(int button) { m_nButton = button; }
    // Validates (messages through the host) and writes width, height, the
    // edges and the tool back; false leaves the project as it was.
    bool OK(CPanoramaDoc* pDoc);

    // One dimension: size + old edges - new edges, kept inside the int range.
    static int KeepUntrimmed(int size, int oldA, int oldB, int newA, int newB);

    std::string m_strWidth, m_strHeight;
    std::string m_strEdge[4];   // by EEdge
    int m_nButton = 0;
    bool m_bSizeTyped = false;

private:
    struct CValues { int width, height, edge[4]; };
    // Reads the fields in the dialog's order; stops at the first that does
    // not validate, after its message.
    bool Read(CValues& v) const;
    int m_nProjectWidth = 0, m_nProjectHeight = 0;
    int m_nProjectEdge[4] = {};
};
