#pragma once
#include <cstddef>

class CAlignableImage;

// What an element of a chain holds while it is in flight on the pool, from
// the sizes and depths of its images: the amounts a CByteBudget weighs.
class CElementBytes {
public:
    // Its own pixels (48-bit store, else the display), with reduced copies
    // of base size m (0: none).
    static size_t Resident(CAlignableImage* e, bool b48, int m);
    // What computing it makes and frees again: the images of its source
    // chain that are not in memory, down to the first read from a file.
    static size_t Working(const CAlignableImage* e);

    // Pixels in flight allowed beyond what a single thread holds.
    static constexpr size_t kBeyondOneThread = size_t(300) << 20;
    // What a drawing holds beside its canvas and its elements' pixels (the
    // program, the decoders' and the allocator's buffers): elements in
    // flight get the rest of kBeyondOneThread, so that the canvas and
    // everything else stay within the canvas plus kBeyondOneThread.
    static constexpr size_t kBesideElements = size_t(96) << 20;
};
