#pragma once

// Sets a flag for its lifetime: a panel's handler marks itself running, so
// that the notifications its own writing to the controls causes are ignored.
class CFlagGuard {
public:
    explicit CFlagGuard(bool& b) : m_b(b) { m_b = true; }
    ~CFlagGuard() { m_b = false; }
    CFlagGuard(const CFlagGuard&) = delete;
    CFlagGuard& operator=(const CFlagGuard&) = delete;

private:
    bool& m_b;
};
