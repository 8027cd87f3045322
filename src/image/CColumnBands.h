#pragma once
#include <functional>

// Columns 0 .. width - 1 of an image worked on by bands, each band by one
// task of the pool, while the calling thread shows how far the work is. A
// band's work must depend on nothing another band does (every column's
// pixels come from its own position alone), so that the result is the same
// on any number of threads.
class CColumnBands {
public:
    using Work = std::function<void(int x0, int x1)>;   // columns x0 .. x1 - 1
    using Step = std::function<void(float fraction)>;

    // False on one thread, on a worker or for a narrow image: the caller
    // then works through the columns itself, in order.
    static bool Applies(int width);
    static void Run(int width, const Work& work, const Step& step);

    // Columns of one band at least: fewer would cost more in tasks than they save.
    static constexpr int kMinColumns = 16;
};
