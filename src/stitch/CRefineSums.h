#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/CPixelRows.h"
#include "stitch/AlignKernels.h"

// One pass over a candidate's overlap at full resolution that yields both
// the brightness ratio of the pair and the moments of its difference
// measure, as per-column totals over the rows. Every total is an exact
// integer (held in a double; for any image that fits in memory, short of
// 16-bit ones tens of thousands of rows tall with centre weighting), so the
// order of the additions does not matter: vectorised, scalar or split into
// row blocks, the results are identical.
// The column weights are applied afterwards, column by column in order.
//
// Ratio: per sample r = float(ref) / float(own), counted when 0.5 < r < 2
// (the same as 2 ref > own and ref < 2 own); r is then a multiple of 2^-24,
// so count and r * 2^24 sum exactly.
// Measure: with d = ref - own, sum (K ref - L own)^2 = K^2 sum d^2 +
// 2 K (K - L) sum d own + (K - L)^2 sum own^2, from three integer moments;
// with centre weighting the rows are weighted by the tent F - |2k + 1 - F|
// (the row tent times F: the common factor F cancels in the measure).
class CRefineSums {
public:
    CRefineSums() = default;
    ~CRefineSums();
    CRefineSums(const CRefineSums&) = delete;
    CRefineSums& operator=(const CRefineSums&) = delete;

    // 24-bit pixels (4 bytes, no-data mark in bit 0 of byte 3, honoured when
    // mask): a marked pair counts neither for the ratio nor the measure.
    void Run8(CRowsOf<uint8_t> ref, CRowsOf<uint8_t> own, const AlignKernels::COverlap& o,
              bool mask, bool centre);
    // 48-bit pixels (3 x 16 bits): the measure skips a pair when bit 0 of
    // either third sample is set; the ratio skips a sample when its own bit 0
    // is set in either image.
    void Run16(CRowsOf<uint16_t> ref, CRowsOf<uint16_t> own, const AlignKernels::COverlap& o,
               bool centre);

    // Several candidates whose overlaps share their rows (the same vertical
    // offset) in one pass over those rows, each row pair read once for all;
    // the same sums as running each alone.
    static void Run8(CRefineSums* const* sums, const AlignKernels::COverlap* o, int count,
                     CRowsOf<uint8_t> ref, CRowsOf<uint8_t> own, bool mask, bool centre);
    static void Run16(CRefineSums* const* sums, const AlignKernels::COverlap* o, int count,
                      CRowsOf<uint16_t> ref, CRowsOf<uint16_t> own, bool centre);

    // Only the measure's moments (pixels, d2, db, b2) of candidates without
    // row weights, which need not share their rows; the ratio totals are left
    // undefined. Much cheaper than Run8 where the wider units are available:
    // each row is read once for all the candidates.
    static void RunMoments8(CRefineSums* const* sums, const AlignKernels::COverlap* o, int count,
                            CRowsOf<uint8_t> ref, CRowsOf<uint8_t> own, bool mask);

    // Samples of the rows: the blocks of 32 own rows (24-bit: counted from own
    // row 0; 48-bit: from the overlap's first row, blocks never straddling
    // the tent's peak) whose index mod 8 has its bit set in `blocks`.
    static constexpr unsigned kAllBlocks = 0xff;

    // The moments of a sample of the rows only (see kAllBlocks). add: onto
    // the moments the same candidates already hold (of other blocks), else
    // from zero; the totals are exact integers, so the moments of two samples
    // added are those of their union. False (and nothing summed) where the
    // wider units are missing. Any sample of the pairs gives a lower bound of
    // the measure.
    static bool SampleMoments8(CRefineSums* const* sums, const AlignKernels::COverlap* o, int count,
                               CRowsOf<uint8_t> ref, CRowsOf<uint8_t> own, bool mask, unsigned blocks,
                               bool add = false);

    // The same for 48-bit pixels, with or without row weights; about half the
    // work of Run16.
    static void RunMoments16(CRefineSums* const* sums, const AlignKernels::COverlap* o, int count,
                             CRowsOf<uint16_t> ref, CRowsOf<uint16_t> own, bool centre,
                             unsigned blocks = kAllBlocks, bool add = false);

    // L / K with K = 1 + sum w count and L = 1 + sum w r over the columns.
    float GainRatio(const float* colW) const;
    // P = sum of w (K ref - L own)^2 over the three samples, R = 3 sum w, both
    // scaled by the same row-weight factor; false when R is not positive.
    bool Measure(const float* colW, double K, double L, double& P, double& R) const;

    // The weighted moments behind Measure with K = 1: D = sum w d2, E = sum w db,
    // F = sum w b2 and R = 3 sum w pixels, so that P = D + 2uE + u^2 F with u = 1 - L.
    void WeightedMoments(const float* colW, double& D, double& E, double& F, double& R) const;

    // A lower bound of the squared measure P / R of any ratio with K = 1, from
    // the moments alone: P is quadratic in L, so no L brings it below its
    // minimum (without auto exposure L is 1 and the bound is P / R itself).
    // sampled: the moments are those of a sample of the overlap's `rows` rows
    // (row weights with centre), whose P is no larger than the whole's, and R
    // is taken as that of every pair taking part. margin covers the rounding
    // of the bound and of the measure. False when no pair takes part.
    bool LowerBound(const float* colW, bool autoExposure, bool sampled, bool centre, int rows, double& bound,
                    double& margin) const;

    // Per-column totals of the last run (m_nColumns entries each).
    enum { kCount, kRatio, kPixels, kD2, kDB, kB2, kTotals };
    const double* Totals(int which) const { return m_pTotals + size_t(which) * m_nColumns; }

private:
    // Room for the totals of `columns` columns, cleared unless add (and as many columns held).
    void Prepare(int columns, bool add = false);
    // The batch without row weights on 24-bit pixels with AVX2 and FMA (call
    // only where Simd::Avx2(); false elsewhere, and the portable loops run).
    static void Run16Sums(CRefineSums* const* sums, const AlignKernels::COverlap* o, int count,
                          CRowsOf<uint16_t> ref, CRowsOf<uint16_t> own, bool centre, bool ratio,
                          unsigned blocks, bool add);
    static bool RunFlat8Wide(CRefineSums* const* sums, const AlignKernels::COverlap* o, int count,
                             CRowsOf<uint8_t> ref, CRowsOf<uint8_t> own, bool mask, bool ratio,
                             unsigned blocks);
    double* m_pTotals = nullptr;   // kTotals arrays of columns doubles
    void* m_pBlock = nullptr;      // per-block partial sums
    int m_nColumns = 0, m_nCapacity = 0;
};
