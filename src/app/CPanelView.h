#pragma once

class CPanoramaView;
class CThumbView;

// The view a tool panel serves: an image pane, a thumbnail strip, or none.
struct CPanelView {
    CPanoramaView* pPane = nullptr;
    CThumbView* pStrip = nullptr;

    static CPanelView Pane(CPanoramaView* p) { return {p, nullptr}; }
    static CPanelView Strip(CThumbView* p) { return {nullptr, p}; }
    bool IsNone() const { return !pPane && !pStrip; }
    bool operator==(const CPanelView&) const = default;
};
