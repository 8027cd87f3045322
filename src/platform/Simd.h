#pragma once
// The one switch between the wide and the portable forms of the pixel
// kernels. Kernels come in two kinds:
//   - plain loops marked VISTALOOM_CLONES: the compiler emits an AVX2 clone
//     beside the default one and picks one by the processor at load time;
//     off x86-64 the mark is empty and the loop is compiled once;
//   - hand-written AVX2 bodies, in files named *Avx2.cpp (compiled with
//     -mavx2 -mfma and empty elsewhere), called only where Simd::Avx2()
//     says so; the portable loop beside each stays the reference.
// Every wide form gives the same results as its portable form.
#if defined(__x86_64__)
#define VISTALOOM_CLONES __attribute__((target_clones("avx2", "default")))
#define VISTALOOM_CLONES_POPCNT __attribute__((target_clones("popcnt", "default")))
#define VISTALOOM_X86_64 1
#else
#define VISTALOOM_CLONES
#define VISTALOOM_CLONES_POPCNT
#define VISTALOOM_X86_64 0
#endif

namespace Simd {

// Whether the hand-written AVX2 bodies may run: the processor has AVX2 and
// FMA (asked once), the environment does not say VISTALOOM_SIMD=portable,
// and no CForcePortable is alive. Always false off x86-64.
bool Avx2();

// Forces the portable forms while it lives (tests compare them with the
// wide ones; a failed assertion cannot leave the switch on).
class CForcePortable {
public:
    CForcePortable();
    ~CForcePortable();
    CForcePortable(const CForcePortable&) = delete;
    CForcePortable& operator=(const CForcePortable&) = delete;

private:
    bool m_bWas;
};

}  // namespace Simd
