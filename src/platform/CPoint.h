/*
 * Holds an integer coordinate pair, zero by default and compared by value.
 */
#pragma once

struct CPoint {
    int x = 0, y = 0;
    bool operator==(const CPoint&) const = default;
};
