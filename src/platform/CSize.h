/*
 * Holds an integer width and height, zero by default and compared by value.
 */
#pragma once

struct CSize {
    int cx = 0, cy = 0;
    bool operator==(const CSize&) const = default;
};
