#pragma once
#include <vector>

#include "image/decorations/Cursors.h"
#include "platform/CDC.h"
#include "platform/CObject.h"
#include "platform/CPoint.h"
#include "platform/CRect.h"
#include "platform/CSize.h"

class CArchive;
class CDecoration;
class CPanoramaView;

using CDecorationList = std::vector<CDecoration*>;

// The four shared decoration pens (solid, 1 pixel wide).
extern const CPen g_penFront;       // the front decoration of a focused view
extern const CPen g_penFocused;     // movable decorations in the focused view
extern const CPen g_penUnfocused;   // movable decorations in a view without the focus
extern const CPen g_penFixed;       // decorations that cannot be moved

// An interactive figure drawn over the image pane, in image coordinates:
// it draws itself, answers hit tests with the cursor its handle calls for and
// changes its geometry while dragged. Images keep copies (Clone) as the
// parameters of their recipes; the view holds the working copies.
class CDecoration : public CObject {
    DECLARE_SERIAL(CDecoration)
public:
    CDecoration();                                   // invisible, fixed, no view
    CDecoration(int x, int y);                       // size -1 x -1 ("not set")
    explicit CDecoration(const CRect& rect);         // from (left, top, right, bottom)
    CDecoration(int x, int y, int cx, int cy);       // from position and size
    CDecoration(const CDecoration& other);           // all but the view
    CDecoration& operator=(const CDecoration&) = delete;
    ~CDecoration() override;                         // leaves its view's list

    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;

    virtual void Draw(CDC* pDC);
    virtual void DrawAt(CDC* pDC, int dx, int dy, float scale);
    virtual void NotifyChanged();
    virtual CursorId HitTest(int x, int y);
    virtual void Invalidate();
    virtual int GetContextMenu(void* pWindow, int x, int y);
    virtual CursorId OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags, int x, int y);
    virtual CursorId OnKeyUp(unsigned nChar, unsigned nRepCnt, unsigned nFlags, int x, int y);
    virtual void OnLButtonDown(unsigned nFlags, int x, int y);
    virtual void OnLButtonUp(unsigned nFlags, int x, int y);
    virtual void OnMouseMove(unsigned nFlags, int x, int y);
    virtual void SetRect(int left, int top, int right, int bottom);
    virtual void SetRect(CPoint position, CSize size);
    virtual void SetRect(const CRect& rect);
    virtual void SetMovable(bool bMovable);
    virtual void SetSpare(bool bSpare);
    virtual void SetPosition(int x, int y);
    virtual void SetPosition(CPoint point);
    virtual void SetSize(int cx, int cy);
    virtual void SetSize(CSize size);
    virtual void SetVisible(bool bVisible);
    virtual void SetView(CPanoramaView* pView);
    virtual CRect GetBounds() const;
    virtual bool IsMovable() const { return m_bMovable; }
    virtual bool GetSpare() const { return m_bSpare; }
    virtual CPoint GetPosition() const { return {m_x, m_y}; }
    virtual CSize GetSize() const { return {m_cx, m_cy}; }
    virtual bool IsShown() const { return m_bVisible && m_pView != nullptr; }
    virtual CPanoramaView* GetView() const { return m_pView; }
    virtual CDecoration* Clone() const;

    bool IsVisible() const { return m_bVisible; }
    // Reads a coordinate, size or offset of a record; refuses values no image
    // can have (a damaged or hostile file), so that arithmetic cannot overflow.
    static int ReadCoordinate(CArchive& ar);
    static double ReadRealCoordinate(CArchive& ar);
    static constexpr int kMaxCoordinate = 1 << 28;
    // The pen for the current state: fixed, unfocused, focused or front.
    const CPen& ChoosePen() const;
    // Whether a key (VK_CONTROL, VK_SHIFT, VK_MENU) is held; false without a view.
    bool IsKeyDown(unsigned vk) const;
    // A drag that moves the whole figure: StartMove, at the press, keeps the
    // position in start and the pointer in m_ptGrab; MoveWithPointer puts the
    // figure at start plus the pointer's travel, invalidating both places.
    void StartMove(CPoint& start, int x, int y);
    void MoveWithPointer(const CPoint& start, int x, int y);

    int m_x = 0, m_y = 0;
    int m_cx = 0, m_cy = 0;
    bool m_bVisible = false;
    bool m_bMovable = false;
    bool m_bSpare = false;
    CPanoramaView* m_pView = nullptr;
    CPoint m_ptGrab;

private:
    friend class CPanoramaView;
};
