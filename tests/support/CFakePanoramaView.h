#pragma once
#include <set>
#include <vector>

#include "image/decorations/CPanoramaView.h"

// An image pane without a window, for tests: focus and held keys are set by
// the test, and repaint requests are recorded.
class CFakePanoramaView : public CPanoramaView {
public:
    bool HasFocus() const override { return m_bFocus; }
    bool IsKeyDown(unsigned vk) const override { return m_keys.count(vk) != 0; }
    CPoint GetScrollPosition() const override { return m_ptScroll; }
    void InvalidateRect(const CRect& clientRect) override { m_invalidated.push_back(clientRect); }
    void InvalidateAll() override { m_nInvalidateAll++; }
    void UpdateWindow() override { m_nUpdates++; }
    CSize GetClientSize() const override { return m_sizeClient; }

    bool m_bFocus = false;
    std::set<unsigned> m_keys;
    CPoint m_ptScroll;
    CSize m_sizeClient{200, 100};
    std::vector<CRect> m_invalidated;
    int m_nInvalidateAll = 0;
    int m_nUpdates = 0;
};
