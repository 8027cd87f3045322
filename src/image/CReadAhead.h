#pragma once

class CImage;

// Reads the photographs under an image (the files an operation's first
// samples of it would read, one after the other) on the pool, one task per
// photograph, before the operation starts. The search for a moved file, and
// so any question to the user, happens first on this thread; a message about
// a damaged file reaches the user from here too (CWorkerHost).
class CReadAhead {
public:
    // Nothing on one thread or on a worker.
    static void ReadPhotographs(CImage& image);
};
