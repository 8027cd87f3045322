#pragma once
#include <cstddef>
#include <cstdint>

// The reduced-copy measures of a set of candidates (j, i), gathered in one
// pass over the overlap rows.
//
// The measure sum_w (K a - L b)^2 expands into K^2 sum_w a^2 - 2KL sum_w ab +
// L^2 sum_w b^2, so the pass only needs exact integer moments of the unmarked
// pairs per column (with the exact integer row tent F - |2k - F + 1|, over F);
// the multipliers and the float column weights enter afterwards in a fixed
// order over the columns. Integer sums make the result independent of the
// order of work, the instruction set and any later split of the rows.
//
// Copies are a x b pixels of three 16-bit samples, rows top-down; a pixel is
// marked when bit 0 of its third sample is set. Candidates must overlap
// (0 < a - |j|, 0 < b - |i|).
class CCandidateBatch {
public:
    // A batch may mix row offsets (close ones: every row is split once for
    // all of them, with 32-bit sums while the samples are at most 255; wider
    // samples are summed kMaxWideCandidates of one row offset at a time).
    static constexpr int kMaxCandidates = 32;
    static constexpr int kMaxWideCandidates = 8;
    static int Capacity(bool small) { return small ? kMaxCandidates : kMaxWideCandidates; }

    CCandidateBatch() = default;
    ~CCandidateBatch();
    CCandidateBatch(const CCandidateBatch&) = delete;
    CCandidateBatch& operator=(const CCandidateBatch&) = delete;

    // Gathers the sums of candidates (js[k], is[k]), k < count <= Capacity(small).
    // centre: rows weighted by the tent, else all rows weigh 1. small: try the
    // 32-bit sums (any sample above 255 met on the way turns the pass to the
    // wide ones); false: the wide sums at once.
    void Gather(const uint16_t* A, const uint16_t* B, int a, int b, const int* is, const int* js, int count,
                bool centre, bool small);
    // The candidates (js[k], i).
    void Gather(const uint16_t* A, const uint16_t* B, int a, int b, int i, const int* js, int count, bool centre,
                bool small);
    static bool SmallSamples(const uint16_t* p, size_t count);

    // Own rows are passed in chunks of kChunkRows, numbered from own row 0;
    // a sample holds the chunks c with c % every < take.
    static constexpr int kChunkRows = 32;
    // As Gather with the 32-bit sums, but the moments only of the rows in the
    // sample (the first-sample sums, and so Brightness, still of every row).
    // Whole(k): candidate k has no row outside the sample. False when a
    // sample above 255 turns up (nothing gathered is valid then).
    bool GatherSample(const uint16_t* A, const uint16_t* B, int a, int b, const int* is, const int* js, int count,
                      bool centre, int take, int every);
    bool Whole(int k) const { return m_bWhole[k]; }
    // Adds the moments of the rows outside the sample to candidates ks[0..n),
    // which then hold those of all their rows, exactly as Gather would.
    void Complete(const uint16_t* A, const uint16_t* B, int a, int b, const int* ks, int n);
    // No less than what the rows outside the sample add to the R of Measure
    // of candidate k (its unmarked pairs counted exactly, each block of 64
    // columns weighted by its largest column weight); 0 when Whole(k).
    double RestPairs(int k, const float* colW) const;

    // The search measures every candidate in full, in order (to compare the
    // bounded search with).
    static bool s_bInOrderOnly;
    // Makes room for copies a wide (at most row offsets `spread` apart with
    // samples up to 255) ahead of use, so that a search of several levels,
    // largest last, need not make its buffers anew per level.
    void Reserve(int a, int spread);

    // Candidate k with column weights colW (a - |j| of them):
    // P = sum w (K a_c - L b_c)^2 and R = 3 sum w over unmarked pairs, w = column x row weight.
    void Measure(int k, const float* colW, double K, double L, double& P, double& R) const;
    // SA = 1 + sum 3 w A0, SB = 1 + sum 3 w B0, S = sum 3 w over all pairs, w = column weight.
    void Brightness(int k, const float* colW, double& SA, double& SB, double& S) const;

private:
    void ReserveTotals(int a);
    void ReserveScratch(size_t bytes);
    static size_t SmallScratchBytes(int span, int spread, int count);
    void Release();
    enum EPart { kAllRows, kSampleRows, kRestRows };
    void Begin(int a, int b, const int* is, const int* js, int count, bool centre, bool small);
    bool InSample(int chunk) const { return chunk % m_nEvery < m_nTake; }
    bool GatherSmall(const uint16_t* A, const uint16_t* B, int a, int b, const int* ks, int nk, EPart part);
    void ClearTotals();
    void FirstSampleSums(const uint16_t* A, const uint16_t* B, int a, int b, const int refRows[2],
                         const int ownRows[2], const uint32_t* refSum, const uint32_t* ownSum, int refCol0,
                         int ownCol0);
    void PassWide(const uint16_t* A, const uint16_t* B, int a, int k0, int k1, bool centre);
    void FlushWide(int y0, int rows, bool centre, int k0, int k1);

    enum { kAB, kAA, kBB, kCount, kMoments };

    int m_nCount = 0, m_nWidth = 0, m_nCapacity = 0;
    bool m_bCentre = false;
    int m_nTake = 1, m_nEvery = 1;         // the sample of the last GatherSample
    bool m_bWhole[kMaxCandidates] = {};
    int m_js[kMaxCandidates] = {}, m_is[kMaxCandidates] = {};
    int m_nRows[kMaxCandidates] = {};      // overlap rows b - |i|
    int m_nDen[kMaxCandidates] = {};       // row weights are numerators over this
    double* m_pTotals = nullptr;           // [candidate][moment][column], row weights applied
    int64_t* m_pSum0 = nullptr;            // [candidate][2][column] first samples summed over the rows
    void* m_pScratch = nullptr;            // row planes and running sums of a pass
    size_t m_nScratch = 0;
    // [candidate][block of 64 columns] the unmarked pairs of the rows outside
    // the sample, row weights applied (see RestPairs).
    int64_t* m_pRestCount = nullptr;
    int m_nBlocks = 0;
};
