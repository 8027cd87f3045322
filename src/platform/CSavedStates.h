#pragma once
#include <vector>

// The stack of drawing states behind SaveDC/RestoreDC, shared by the
// devices: Save returns the new level; Restore takes a level Save returned
// or, when negative, one relative to the latest (-1 the latest), and pops
// it and every later one.
template <class State>
class CSavedStates {
public:
    int Save(const State& state) {
        m_states.push_back(state);
        return static_cast<int>(m_states.size());
    }
    // False, with nothing popped, for a level that was never saved.
    bool Restore(int saved, State& state) {
        const int size = static_cast<int>(m_states.size());
        const int level = saved < 0 ? size + 1 + saved : saved;
        if (level < 1 || level > size) return false;
        state = m_states[level - 1];
        m_states.resize(level - 1);
        return true;
    }

private:
    std::vector<State> m_states;
};
