#include "stitch/CAlignKernels.h"

// Integer arithmetic only, so every clone gives the same sums.
#define VISTALOOM_CLONES __attribute__((target_clones("avx2", "default")))

namespace AlignKernels {
namespace {

// Plain loops over restrict parameters, which GCC vectorises across columns.
template <class Acc>
inline void SplitRowBody(const uint16_t* __restrict src, int n, uint16_t* __restrict s0,
                         uint16_t* __restrict s1, uint16_t* __restrict s2, Acc* __restrict sq,
                         Acc* __restrict keep, int64_t* __restrict sum0) {
    for (int x = 0; x < n; x++) {
        const uint16_t v0 = src[3 * x], v1 = src[3 * x + 1], v2 = src[3 * x + 2];
        const uint16_t k = uint16_t((v2 & 1) - 1);   // all ones unless marked
        const uint16_t u0 = v0 & k, u1 = v1 & k, u2 = v2 & k;
        s0[x] = u0;
        s1[x] = u1;
        s2[x] = u2;
        sq[x] = Acc(u0) * u0 + Acc(u1) * u1 + Acc(u2) * u2;
        keep[x] = Acc(v2 & 1) - 1;
        sum0[x] += v0;
    }
}

template <class Acc>
inline void SplitRowT(const uint16_t* src, int n, const CRowPlanes<Acc>& o, int64_t* sum0) {
    SplitRowBody(src, n, o.s0, o.s1, o.s2, o.sq, o.keep, sum0);
}

template <class Acc>
inline void PairRowBody(int n, const uint16_t* __restrict a0, const uint16_t* __restrict a1,
                        const uint16_t* __restrict a2, const Acc* __restrict aq, const Acc* __restrict ak,
                        const uint16_t* __restrict b0, const uint16_t* __restrict b1,
                        const uint16_t* __restrict b2, const Acc* __restrict bq, const Acc* __restrict bk,
                        Acc* __restrict rAB, Acc* __restrict rAA, Acc* __restrict rBB, Acc* __restrict rN,
                        Acc* __restrict sAB, Acc* __restrict sAA, Acc* __restrict sBB, Acc* __restrict sN) {
    for (int x = 0; x < n; x++) {
        // Marked samples are 0, so the cross term needs no mask of its own.
        rAB[x] += Acc(a0[x]) * b0[x] + Acc(a1[x]) * b1[x] + Acc(a2[x]) * b2[x];
        rAA[x] += aq[x] & bk[x];
        rBB[x] += bq[x] & ak[x];
        rN[x] += ak[x] & bk[x] & 1;
        sAB[x] += rAB[x];
        sAA[x] += rAA[x];
        sBB[x] += rBB[x];
        sN[x] += rN[x];
    }
}

template <class Acc>
inline void PairRowT(int n, const CRowPlanes<Acc>& A, const CRowPlanes<Acc>& B, Acc* const run[4],
                     Acc* const runSum[4]) {
    PairRowBody(n, A.s0, A.s1, A.s2, A.sq, A.keep, B.s0, B.s1, B.s2, B.sq, B.keep, run[0], run[1], run[2],
                run[3], runSum[0], runSum[1], runSum[2], runSum[3]);
}

}  // namespace

VISTALOOM_CLONES
void SplitRow(const uint16_t* src, int n, const CRowPlanes<int32_t>& out, int64_t* sum0) {
    SplitRowT(src, n, out, sum0);
}

VISTALOOM_CLONES
void SplitRow(const uint16_t* src, int n, const CRowPlanes<int64_t>& out, int64_t* sum0) {
    SplitRowT(src, n, out, sum0);
}

VISTALOOM_CLONES
void PairRow(int n, const CRowPlanes<int32_t>& A, const CRowPlanes<int32_t>& B, int32_t* const run[4],
             int32_t* const runSum[4]) {
    PairRowT(n, A, B, run, runSum);
}

VISTALOOM_CLONES
void PairRow(int n, const CRowPlanes<int64_t>& A, const CRowPlanes<int64_t>& B, int64_t* const run[4],
             int64_t* const runSum[4]) {
    PairRowT(n, A, B, run, runSum);
}

}  // namespace AlignKernels
