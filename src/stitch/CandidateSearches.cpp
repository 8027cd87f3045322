/*
 * Finds the shift (j, i) at which the sample arrays A and B differ least, the measure being sqrt(P
 * / R). Both searches get brightness sums from the candidate batch, turn them into gains, and pass
 * these as multipliers K and L to the batch's Measure. CBoundedSearch gathers sampled rows for its
 * whole level, completes the likely candidates, then those whose lower bound still leaves them a
 * chance. CInOrderSearch gathers full rows batch by batch as it walks the window. The batch
 * addresses its sums by position, so a candidate must keep its index from gathering to its last
 * Measure.
 */
#include "stitch/CandidateSearches.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "project/CVistaloomApp.h"
#include "stitch/AlignKernels.h"
#include "stitch/CAlignableFullFilterImage.h"

// The pairs in order are (j, i), horizontal shift first. They are copied here, and their sequence
// decides ties in Best.
CBoundedSearch::CBoundedSearch(CCandidateBatch& batch, CAlignableFullFilterImage& img, const uint16_t* A,
                               const uint16_t* B, int a, int b, bool centre,
                               const std::vector<std::pair<int, int>>& order)
    : m_batch(batch), m_img(img), m_pA(A), m_pB(B), m_nA(a), m_nB(b), m_bCentre(centre),
      m_vCandidates(order.size()) {
    for (size_t k = 0; k < order.size(); k++) {
        m_vCandidates[k].j = order[k].first;
        m_vCandidates[k].i = order[k].second;
    }
}

bool CBoundedSearch::Run(int& bx, int& by) {
    bool cancelled;
    if (!Measure(cancelled)) return false;
    const int k = Best();
    // With no measurable candidate bx and by keep the caller's values.
    if (k >= 0) {
        bx = m_vCandidates[k].j;
        by = m_vCandidates[k].i;
    }
    // After a cancel the best so far is already in bx and by, but gains and progress stay as they
    // were.
    if (cancelled) return true;
    // What the in-order search leaves behind: the progress of every
    // candidate measured and the gains of the last.
    for (const CCandidate& c : m_vCandidates) {
        if (!c.bright) continue;
        m_img.m_fReferenceGain = c.refGain;
        m_img.m_fGain = c.gain;
        // Progress counts overlapping rows: with m_nB = 100 and i = -8 the step is 92.
        m_img.StepRows(m_nB - std::abs(c.i));
    }
    return true;
}

bool CBoundedSearch::Measure(bool& cancelled) {
    cancelled = false;
    if (Poll()) return cancelled = true;
    const int n = int(m_vCandidates.size());
    // Fixed arrays: a level must hold at most kMaxCandidates, which is what Takes checks.
    int is[CCandidateBatch::kMaxCandidates], js[CCandidateBatch::kMaxCandidates];
    for (int k = 0; k < n; k++) {
        js[k] = m_vCandidates[k].j;
        is[k] = m_vCandidates[k].i;
    }
    // The one way to return false. It comes before any candidate is sampled, so Run can hand the
    // level over with nothing changed.
    if (!m_batch.GatherSample(m_pA, m_pB, m_nA, m_nB, is, js, n, m_bCentre, kTake, kEvery)) return false;
    for (int k = 0; k < n; k++) Sampled(k);
    if (Poll()) return cancelled = true;
    // The likeliest first: their measures rule out most of the others.
    double least = std::numeric_limits<double>::infinity();
    // The sample's own P / R serves as the estimate. If the least is 40, open candidates with a
    // bound up to 50 are completed first; if no candidate has an estimate, least stays infinite
    // and each open one qualifies.
    for (const CCandidate& c : m_vCandidates)
        if (c.bright && c.R > 0) least = std::min(least, c.P / c.R);
    std::vector<int> likely;
    for (int k = 0; k < n; k++)
        if (Open(k) && m_vCandidates[k].bound <= least * kLikely) likely.push_back(k);
    CompleteAll(likely);
    if (Poll()) return cancelled = true;
    // Without a completed measure best is 1e10, so practically nothing is ruled out below.
    double best;
    Best(&best);
    std::vector<int> left;
    for (int k = 0; k < n; k++)
        if (Open(k) && !RuledOut(m_vCandidates[k], best)) left.push_back(k);
    CompleteAll(left);
    return true;
}

// Scans by index and replaces on strictly less, so the two rounds of completion cannot change
// which of two equal candidates wins.
int CBoundedSearch::Best(double* measure) const {
    double best = 1.0e10;
    int index = -1;
    for (size_t k = 0; k < m_vCandidates.size(); k++) {
        const CCandidate& c = m_vCandidates[k];
        if (!c.bright || !c.whole || !(c.R > 0)) continue;
        const double m = std::sqrt(c.P / c.R);
        if (m < best) {
            best = m;
            index = int(k);
        }
    }
    if (measure) *measure = best;
    return index;
}

bool CBoundedSearch::Poll() {
    CVistaloomApp* pApp = CVistaloomApp::Get();
    pApp->PollAbort();
    return pApp->m_nAbortRequest != 0;
}

// At shift j the arrays share m_nA - |j| columns: 300 wide and j = -20 give D = 280. Centred
// weights span exactly those columns. Both searches must build the weights alike, or their
// measures would differ.
const float* CBoundedSearch::ColumnWeights(const CCandidate& c) {
    const int D = m_nA - std::abs(c.j);
    return m_bCentre ? m_img.MakeTentWeights(D, 0, float(D)) : m_img.MakeTentWeights(D, -10000, 10000);
}

void CBoundedSearch::Sampled(int k) {
    CCandidate& c = m_vCandidates[k];
    const float* colW = ColumnWeights(c);
    double SA, SB, S;
    m_batch.Brightness(k, colW, SA, SB, S);
    // Without brightness the candidate is neither open nor eligible in Best, matching the in-order
    // search's skip.
    c.bright = S > 0;
    if (!c.bright) return;
    AlignKernels::GainsFromMeans(SA / S, SB / S, c.refGain, c.gain);
    // Without auto exposure the measure uses 1.0, yet refGain and gain are still kept because Run
    // leaves them in the image.
    c.K = m_img.m_bAutoExposure ? c.refGain : 1.0;
    c.L = m_img.m_bAutoExposure ? c.gain : 1.0;
    m_batch.Measure(k, colW, c.K, c.L, c.P, c.R);
    c.whole = m_batch.Whole(k);
    // The sample already covered its rows, so P and R are final and no bound is needed.
    if (c.whole) return;
    // Adding the pairs of the remaining rows to R alone gives the smallest possible quotient.
    // Sampled P = 600 and R = 10 with 10 more pairs give an estimate of 60 but a bound of 600 / 20
    // = 30, which loses to a best measure of 5 (square 25). A bound of 0 never rules a candidate
    // out.
    const double all = c.R + m_batch.RestPairs(k, colW);
    c.bound = all > 0 ? c.P / all : 0;
    // The moments are exact integers, so only the roundings of P, R and
    // the bound remain: relative ones (a few thousand ulps at most, far
    // below 1e-9) and absolute ones of P from its terms K^2 AA, 2KL AB,
    // L^2 BB per column, which sum to at most 2 (K^2 + L^2) 3 * 255^2 per
    // unit of pair weight taking part (samples up to 255; |2KL AB| is at
    // most K^2 AA + L^2 BB), so over R far below 1e-9 (K^2 + L^2) 255^2.
    c.margin = 1e-9 * (c.K * c.K + c.L * c.L) * 255.0 * 255.0;
}

bool CBoundedSearch::RuledOut(const CCandidate& c, double best) {
    const double square = best * best;
    return c.bound > square + 1e-9 * square + c.margin;
}

// Fetches the missing rows first, then measures again with the K and L found in Sampled. Setting
// whole closes the candidate to the second round and admits it to Best.
void CBoundedSearch::CompleteAll(const std::vector<int>& ks) {
    if (ks.empty()) return;
    m_batch.Complete(m_pA, m_pB, m_nA, m_nB, ks.data(), int(ks.size()));
    for (int k : ks) {
        CCandidate& c = m_vCandidates[k];
        m_batch.Measure(k, ColumnWeights(c), c.K, c.L, c.P, c.R);
        c.whole = true;
    }
}

// Keeps a reference to order, so the caller's vector must outlive the search.
CInOrderSearch::CInOrderSearch(CCandidateBatch& batch, CAlignableFullFilterImage& img, const uint16_t* A,
                               const uint16_t* B, int a, int b, bool centre,
                               const std::vector<std::pair<int, int>>& order)
    : m_batch(batch), m_img(img), m_pA(A), m_pB(B), m_nA(a), m_nB(b), m_bCentre(centre), m_order(order) {}

// The walk and order advance together: a position that is not the next entry is passed over. An
// entry outside the window or out of row order would therefore hold up those after it.
bool CInOrderSearch::Run(int j0, int j1, int i0, int i1, int& bx, int& by) {
    CVistaloomApp* pApp = CVistaloomApp::Get();
    size_t next = 0, batchStart = 0, batchEnd = 0;
    double best = 1.0e10;
    for (int i = i0; i <= i1; i++) {
        for (int j = j0; j <= j1; j++) {
            pApp->PollAbort();
            if (pApp->m_nAbortRequest != 0) return false;
            if (next >= m_order.size() || m_order[next] != std::make_pair(j, i)) continue;
            // The current batch covers [batchStart, batchEnd). If a batch held 4, ten candidates
            // would start batches at 0, 4 and 8, and candidate 5 would have index 1 in its batch.
            if (next >= batchEnd) {
                int is[CCandidateBatch::kMaxCandidates], js[CCandidateBatch::kMaxCandidates], count = 0;
                for (batchStart = batchEnd = next;
                     batchEnd < m_order.size() && count < CCandidateBatch::kMaxCandidates;
                     batchEnd++, count++) {
                    js[count] = m_order[batchEnd].first;
                    is[count] = m_order[batchEnd].second;
                }
                m_batch.Gather(m_pA, m_pB, m_nA, m_nB, is, js, count, m_bCentre, true);
            }
            const int k = int(next++ - batchStart);
            const int D = m_nA - std::abs(j), rows = m_nB - std::abs(i);
            const float* colW =
                m_bCentre ? m_img.MakeTentWeights(D, 0, float(D)) : m_img.MakeTentWeights(D, -10000, 10000);
            double SA, SB, S;
            m_batch.Brightness(k, colW, SA, SB, S);
            // next has already moved on, so a dark candidate is dropped without touching gains or
            // progress.
            if (S <= 0) continue;
            // Written straight into the image, so the last candidate measured leaves its gains
            // there even when an earlier one wins.
            AlignKernels::GainsFromMeans(SA / S, SB / S, m_img.m_fReferenceGain, m_img.m_fGain);
            const double K = m_img.m_bAutoExposure ? m_img.m_fReferenceGain : 1.0;
            const double L = m_img.m_bAutoExposure ? m_img.m_fGain : 1.0;
            double P, R;
            m_batch.Measure(k, colW, K, L, P, R);
            m_img.StepRows(rows);
            if (R > 0) {
                double measure = std::sqrt(P / R);
                if (measure < best) {
                    best = measure;
                    bx = j;
                    by = i;
                }
            }
        }
    }
    return true;
}
