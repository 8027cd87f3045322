#pragma once
// The searches of one level of the reduced copies (see
// CAlignableFullFilterImage::SearchOffset): the in-order search measures
// every candidate in full, in order; the bounded search chooses exactly what
// it chooses, measuring most candidates over a sample of their rows only.
#include <cstdint>
#include <utility>
#include <vector>

#include "stitch/CCandidateBatch.h"

class CAlignableFullFilterImage;

// The candidates of one level (at most a batch of them, samples up to 255),
// measured as the in-order search would, but most of them only over a sample
// of their rows. The measure's square is P / R with P a sum of non-negative
// terms over rows and columns, so the sample's P over the sample's R plus a
// bound of what the other rows add to R (RestPairs) bounds it from below;
// the multipliers K, L come from sums over all rows, hence are exact from the
// start. The likeliest candidates are completed and measured; the others
// only when their bound cannot rule them out.
class CBoundedSearch {
public:
    // Half of the rows in the sample: on photos the candidates next to the
    // best measure over twice its square, so half of their P rules them out.
    static constexpr int kTake = 1, kEvery = 2;
    // Candidates completed with the likeliest: those whose bound is within
    // this factor of the least estimate (they would seldom be ruled out).
    static constexpr double kLikely = 1.25;

    struct CCandidate {
        int j = 0, i = 0;
        bool bright = false;          // S > 0: the in-order search measures it
        float refGain = 1, gain = 1;  // what measuring it leaves behind
        double K = 1, L = 1;
        bool whole = false;           // P, R of all its rows
        double P = 0, R = 0;
        double bound = 0, margin = 0; // of the squared measure, from the sample
    };

    CBoundedSearch(CCandidateBatch& batch, CAlignableFullFilterImage& img, const uint16_t* A, const uint16_t* B,
                   int a, int b, bool centre, const std::vector<std::pair<int, int>>& order);

    // Whether it takes a level of n candidates (one batch).
    static bool Takes(size_t n) { return n > 0 && n <= CCandidateBatch::kMaxCandidates; }

    // Chooses what the in-order search would: the best candidate into (bx,
    // by) (kept where none has a measure), the image's gains and progress as
    // it leaves them; on a cancel, the best so far and nothing else. False
    // (nothing chosen or left) when a sample above 255 turns up: the in-order
    // search then takes them all.
    bool Run(int& bx, int& by);

    // The candidates measured: false as Run; cancelled: stopped on a cancel,
    // with the best so far.
    bool Measure(bool& cancelled);

    const CCandidate& operator[](size_t k) const { return m_vCandidates[k]; }
    // The least measure over candidates of all rows, the earliest of equals;
    // -1 when none is below 1e10 (as the in-order search starts).
    int Best(double* measure = nullptr) const;

private:
    static bool Poll();
    bool Open(int k) const { return m_vCandidates[k].bright && !m_vCandidates[k].whole; }

    const float* ColumnWeights(const CCandidate& c);

    // Gains, multipliers and the sums of the rows gathered so far, as the
    // in-order search computes them.
    void Sampled(int k);

    // A bound that exceeds the best measure's square by more than the
    // roundings: the candidate's measure exceeds the best, it can neither win nor tie.
    static bool RuledOut(const CCandidate& c, double best);

    void CompleteAll(const std::vector<int>& ks);

    CCandidateBatch& m_batch;
    CAlignableFullFilterImage& m_img;
    const uint16_t *m_pA, *m_pB;
    const int m_nA, m_nB;
    const bool m_bCentre;
    std::vector<CCandidate> m_vCandidates;
};

// Candidates `order` (the window's positions that are measured, row by row)
// in full, a batch gathered at a time; the least measure wins, the earliest
// of equals. Leaves the gains of the last candidate measured in the image
// and steps its progress by the rows of each.
class CInOrderSearch {
public:
    CInOrderSearch(CCandidateBatch& batch, CAlignableFullFilterImage& img, const uint16_t* A, const uint16_t* B,
                   int a, int b, bool centre, const std::vector<std::pair<int, int>>& order);

    // Walks the window [j0, j1] x [i0, i1] row by row, polling for a cancel
    // at every position, and measures the candidates where they come: the
    // best into (bx, by) (kept where none has a measure). False on a
    // cancel, with the best so far.
    bool Run(int j0, int j1, int i0, int i1, int& bx, int& by);

private:
    CCandidateBatch& m_batch;
    CAlignableFullFilterImage& m_img;
    const uint16_t *m_pA, *m_pB;
    const int m_nA, m_nB;
    const bool m_bCentre;
    const std::vector<std::pair<int, int>>& m_order;
};
