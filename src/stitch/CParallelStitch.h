#pragma once
#include <string>
#include <vector>

class CAlignableImage;
class CImage;
class CPanoramaImage;

// The alignment of a panorama's chain on the thread pool, with the results
// of aligning it in order: per photograph a task computes its element's
// pixels and reduced copies, per pair a task aligns the later element
// against the earlier one, which only reads the earlier one, and another
// then fine-tunes it.
// Photographs in flight are bounded by their bytes (CByteBudget): an element
// is released (reduced copies freed, swapped out) as soon as both of its
// pairs are done, and photographs start in order while their pixels fit.
// Everything that reaches the user, the document's lists, swap files and the
// list of live images stays on the calling thread.
class CParallelStitch {
public:
    explicit CParallelStitch(CPanoramaImage& panorama);

    // Whether the chain can be aligned this way: elements of one size, more
    // than one thread. Otherwise the caller aligns in order.
    bool Applies() const;
    // Aligns every pair; false when cancelled.
    bool AlignChain();
    // Fine-tunes every pair and builds its grid, as FineTuneAll does in order.
    void FineTuneChain();

private:
    struct CSlot;   // what a task leaves for the calling thread

    // What an element's first computation may do to other images, done here
    // before any worker starts.
    bool Run();
    void PrepareSerialParts();
    void Prepare(CAlignableImage* e) const;
    // False when the pair cannot be aligned on a worker (its reduced copies
    // are not the ones its search would make): it is aligned in order later.
    bool AlignPair(CAlignableImage* e) const;
    void AlignPairInOrder(CAlignableImage* e) const;
    static void FineTuneAligned(CAlignableImage* e);
    // Element k once both its pairs are aligned: its reduced copies go, and
    // its pixels to a swap file that its release task writes (named here).
    void Release(int k);
    void AdoptSwapFile(int k);
    void DropSwapFiles();
    static void TakeOver(CSlot& slot);
    static void ReleaseSource(CImage* p);
    bool Poll();

    CPanoramaImage& m_panorama;
    std::vector<CAlignableImage*> m_chain;
    std::vector<int> m_vPairsLeft;   // per element: pairs not yet aligned
    std::vector<char> m_vDeferred;   // per pair (index of its later element); one writer each
    std::vector<std::string> m_vSwapName;   // per element: reserved, not yet taken
    std::vector<char> m_vWritten;           // per element: its release task wrote it
    int m_nPyramidSize = 0;          // 0: no reduced copies (fine tuning only)
    bool m_bFineTuneOnly = false;
    float m_fLastFraction = 0;
    double m_dLastStep = 0;
    const class CTaskGraph* m_pGraph = nullptr;
};
