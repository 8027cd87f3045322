/*
 * Turns levels, colour cast and saturation settings into lookup tables for three channels and
 * corrects pixels through them. BuildTables must run before any pixel is corrected and again after
 * a setting changes, because the correcting functions read the curves from the tables alone.
 * Monochrome output takes the largest of the three corrected channels; with zero saturation the
 * table values are the result. Otherwise the 16-bit table values go through Saturate, which works
 * on the whole pixel and so cannot be tabulated per channel.
 */
#include "imageops/CColorCorrection.h"

#include <algorithm>
#include <cmath>

#include "platform/CAllocator.h"
#include "platform/CFieldWriter.h"
#include "platform/CArchive.h"

IMPLEMENT_SERIAL(CColorCorrection, CObject, 1, false)

namespace {

const double kPi = 3.14159265358979323846;
// Phase of each channel's share of a colour cast: blue, green, red.
const double kPhase[3] = {2 * kPi / 3, -2 * kPi / 3, 0};

// Share of a cast (amount a, hue angle in degrees) that falls on channel k.
double ChannelOffset(float a, float angle, int k) {
    double theta = angle * kPi / 180;
    // Equals 0.5 * a * cos(theta - phase). At angle 0, red gets 0.5a while blue and green get
    // -0.25a each, so the three shares sum to zero.
    return 0.5 * (a * std::cos(theta) * std::cos(kPhase[k]) +
                  a * std::sin(theta) * std::sin(kPhase[k]));
}

// trunc toward zero, then clamped to lo..hi; NaN (from absurd settings) gives lo.
int ClampTrunc(double v, int lo, int hi) {
    // The negated comparison is what catches NaN. Both limits are tested before the cast, since
    // converting an out-of-range double to int is undefined.
    if (!(v > lo)) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(v);
}

int ClampRound(double v, int hi) { return ClampTrunc(std::floor(v + 0.5), 0, hi); }

// BuildChannel fills just the even entries, so every lookup must clear bit 0: sample 0xffff reads
// entry 0xfffe.
inline int Index(uint16_t v) { return v & 0xfffe; }

}  // namespace

CColorCorrection::CColorCorrection() { Reset(); }

CColorCorrection::~CColorCorrection() {
    for (int k = 0; k < 3; k++) {
        CAllocator::Free(m_pByteTable[k]);
        CAllocator::Free(m_pWordTable[k]);
    }
}

void CColorCorrection::Serialize(CArchive& ar) {
    // This array fixes the stored order for both saving and loading; reordering it would make
    // existing files load into the wrong settings.
    float* const floats[] = {&m_fWhiteAmount, &m_fWhiteAngle, &m_fMidAmount, &m_fMidAngle,
                             &m_fBlackAmount, &m_fBlackAngle, &m_fSaturation,
                             &m_fBlackLevel,  &m_fWhiteLevel, &m_fMidrange};
    if (ar.IsStoring()) {
        for (float* p : floats) ar << *p;
        ar.WriteFlag(m_bMonochrome);
        ar.WriteFlag(m_bNegative);
    } else {
        for (float* p : floats) ar >> *p;
        m_bMonochrome = ar.ReadFlag();
        m_bNegative = ar.ReadFlag();
        // Tables built for the old settings would be stale.
        if (HasTables()) BuildTables();
    }
}

// Existing tables are left as they were, so the caller has to run BuildTables before correcting
// with the copied settings.
void CColorCorrection::CopyFrom(const CColorCorrection* p) {
    m_fWhiteAmount = p->m_fWhiteAmount; m_fWhiteAngle = p->m_fWhiteAngle;
    m_fMidAmount = p->m_fMidAmount; m_fMidAngle = p->m_fMidAngle;
    m_fBlackAmount = p->m_fBlackAmount; m_fBlackAngle = p->m_fBlackAngle;
    m_fSaturation = p->m_fSaturation; m_fBlackLevel = p->m_fBlackLevel;
    m_fWhiteLevel = p->m_fWhiteLevel; m_fMidrange = p->m_fMidrange;
    m_bMonochrome = p->m_bMonochrome; m_bNegative = p->m_bNegative;
}

// Neutral settings need no curve, so existing tables are filled directly with the identity. In the
// constructor the table pointers are still null and the loop skips them.
void CColorCorrection::Reset() {
    m_fWhiteAmount = m_fWhiteAngle = m_fMidAmount = m_fMidAngle = 0;
    m_fBlackAmount = m_fBlackAngle = m_fSaturation = 0;
    m_fBlackLevel = m_fWhiteLevel = m_fMidrange = 0;
    m_bMonochrome = m_bNegative = false;
    for (int k = 0; k < 3; k++) {
        // Testing the word table is enough: BuildTables allocates the byte table of a channel
        // before its word table.
        if (!m_pWordTable[k]) continue;
        for (int i = 0; i < 65536; i++) {
            m_pByteTable[k][i] = uint8_t(i >> 8);
            m_pWordTable[k][i] = uint16_t(i);
        }
    }
}

bool CColorCorrection::IsEqual(const CColorCorrection* p) const {
    // Exact float comparison: the smallest difference counts as a change, and a NaN setting is
    // unequal even to itself.
    return m_fWhiteAmount == p->m_fWhiteAmount && m_fWhiteAngle == p->m_fWhiteAngle &&
           m_fMidAmount == p->m_fMidAmount && m_fMidAngle == p->m_fMidAngle &&
           m_fBlackAmount == p->m_fBlackAmount && m_fBlackAngle == p->m_fBlackAngle &&
           m_fSaturation == p->m_fSaturation && m_fBlackLevel == p->m_fBlackLevel &&
           m_fWhiteLevel == p->m_fWhiteLevel && m_fMidrange == p->m_fMidrange &&
           m_bMonochrome == p->m_bMonochrome && m_bNegative == p->m_bNegative;
}

void CColorCorrection::BuildTables() {
    for (int k = 0; k < 3; k++) {
        // Buffers are allocated once and refilled by later calls. Both hold 65536 entries, hence
        // twice the bytes for the word table.
        if (!m_pByteTable[k]) m_pByteTable[k] = static_cast<uint8_t*>(CAllocator::Allocate(65536));
        if (!m_pWordTable[k]) m_pWordTable[k] = static_cast<uint16_t*>(CAllocator::Allocate(131072));
        BuildChannel(k);
    }
}

// The levels curve of channel k over the even entries. W, B, s and o are kept
// in single precision so that the tables match the ones stored files were
// made with.
void CColorCorrection::BuildChannel(int k) {
    float W = float(1 + m_fWhiteLevel + ChannelOffset(m_fWhiteAmount, m_fWhiteAngle, k));
    float B = float(m_fBlackLevel + ChannelOffset(m_fBlackAmount, m_fBlackAngle, k));
    // Equal white and black points would divide by zero below; this leaves a span of 1 instead.
    if (W == B) W = B + 1;
    // A positive midrange brightens: m_fMidrange = 1 without a cast gives exponent 0.5, which
    // lifts 0.25 to 0.5.
    double gamma = std::pow(2.0, -m_fMidrange) *
                   std::pow(2.0, -ChannelOffset(m_fMidAmount, m_fMidAngle, k));
    float q = 1 / (W - B);
    float s, o;
    int low, high;
    if (!m_bNegative) {
        // With x = i / 65535, the line s * i + o equals (x - B) / (W - B).
        s = q * (1.0f / 65535);
        o = -q * B;
        low = 0;
        high = 0xffff;
    } else {
        // Here the line equals ((1 - x) - B) / (W - B): the sample is inverted first and the
        // levels apply to the inverted value. Low samples therefore end at white and high ones at
        // black.
        s = -q * (1.0f / 65535);
        o = q * (1 - B);
        low = 0xffff;
        high = 0;
    }
    // The entries where the line crosses 0 and 1. Between them the power curve applies; outside
    // them the output is constant.
    int ia = ClampTrunc(-o / s, 0, 65536);
    int ib = ClampTrunc((1 - o) / s, 0, 65536);
    // A falling line, as a negative has when W is above B, reaches 1 before 0.
    if (ia > ib) std::swap(ia, ib);
    ia &= ~1;
    ib &= ~1;

    uint16_t* pWord = m_pWordTable[k];
    uint8_t* pByte = m_pByteTable[k];
    for (int i = 0; i < 65536; i += 2) {
        int v;
        if (i < ia) {
            v = low;
        } else if (i < ib) {
            float t = s * float(i) + o;
            // Rounding can put t a hair below 0, where pow is undefined.
            v = t <= 0 ? 0 : ClampRound(std::pow(double(t), gamma) * 65535, 65535);
        } else {
            v = high;
        }
        // Both tables come from the same value; the byte is its high half, truncated rather than
        // rounded.
        pWord[i] = uint16_t(v);
        pByte[i] = uint8_t(v >> 8);
    }
}

// Setting 0 gives exponent 1, which changes nothing; setting 1 gives 0.5, which raises a
// saturation of 0.25 to 0.5.
double CColorCorrection::SaturationExponent() const { return std::pow(2.0, -m_fSaturation); }

bool CColorCorrection::Saturate(const uint16_t a[3], double exponent, float x[3]) {
    // Besides leaving greys alone, this ensures that d and V are above zero for the divisions
    // below.
    if (a[0] == a[1] && a[1] == a[2]) return false;
    for (int k = 0; k < 3; k++) x[k] = a[k] * (1.0f / 65535);
    float V = std::max({x[0], x[1], x[2]});
    float m = std::min({x[0], x[1], x[2]});
    float d = V - m;
    float S = d / V;
    float S2 = float(std::pow(double(S), exponent));
    // The largest channel stays and the smallest moves. With V = 0.8, smallest 0.6 and exponent
    // 0.5, S = 0.25 becomes 0.5 and the new smallest is 0.4.
    float m2 = V - V * S2;
    float span = V - m2;
    // The channel holding V keeps it; the other two keep their hue position.
    // Exact comparisons, red first, as the curves were tuned with.
    int lo, hi;   // the hue position runs from channel lo to channel hi
    // V is a copy of one of the channels, so the exact comparison always finds a match; the last
    // branch is blue.
    if (x[2] == V) { lo = 0; hi = 1; }
    else if (x[1] == V) { lo = 2; hi = 0; }
    else { lo = 1; hi = 2; }
    // One of the two channels is the smallest, and the sign of h tells which. For blue 0.6, green
    // 0.7, red 0.8, h is 0.5; with the new smallest at 0.4, green becomes 0.4 + 0.4 * 0.5 = 0.6.
    float h = (x[hi] - x[lo]) / d;
    if (h >= 0) {
        x[lo] = m2;
        x[hi] = m2 + span * h;
    } else {
        x[hi] = m2;
        x[lo] = m2 - span * h;
    }
    return true;
}

void CColorCorrection::SaturatedPixel8(const uint16_t* p, double exponent, uint8_t* out) const {
    uint16_t a[3];
    for (int k = 0; k < 3; k++) a[k] = m_pWordTable[k][Index(p[k])];
    float x[3];
    if (Saturate(a, exponent, x)) {
        for (int k = 0; k < 3; k++) out[k] = uint8_t(ClampRound(double(x[k]) * 255, 255));
    } else {
        // 65535 / 257 is 255, so full scale maps exactly. This path rounds: 0x00ff gives 1 here,
        // but 0 in the byte table.
        for (int k = 0; k < 3; k++) out[k] = uint8_t(ClampRound(a[k] * (1.0f / 257), 255));
    }
}

void CColorCorrection::SaturatedPixel16(const uint16_t* p, double exponent, uint16_t* out) const {
    uint16_t a[3];
    for (int k = 0; k < 3; k++) a[k] = m_pWordTable[k][Index(p[k])];
    float x[3];
    if (Saturate(a, exponent, x)) {
        for (int k = 0; k < 3; k++) out[k] = uint16_t(ClampRound(double(x[k]) * 65535, 65535));
    } else {
        for (int k = 0; k < 3; k++) out[k] = a[k];
    }
}

// 8-bit results with a given output stride (3 for a pixel, 4 for the display bitmap).
template <int kStride>
void CColorCorrection::Correct8(const uint16_t* p, uint8_t* out, int n) const {
    // Local copies of the table pointers: byte writes through out could alias the members and
    // force them to be reloaded for each pixel.
    const uint8_t* const T[3] = {m_pByteTable[0], m_pByteTable[1], m_pByteTable[2]};
    if (m_bMonochrome) {
        for (int j = 0; j < n; j++, p += 3, out += kStride) {
            uint8_t v = std::max({T[0][Index(p[0])], T[1][Index(p[1])], T[2][Index(p[2])]});
            out[0] = out[1] = out[2] = v;
            if (kStride == 4) out[3] = 0;
        }
    } else if (m_fSaturation == 0) {
        for (int j = 0; j < n; j++, p += 3, out += kStride) {
            out[0] = T[0][Index(p[0])];
            out[1] = T[1][Index(p[1])];
            out[2] = T[2][Index(p[2])];
            if (kStride == 4) out[3] = 0;
        }
    } else {
        double e = SaturationExponent();
        for (int j = 0; j < n; j++, p += 3, out += kStride) {
            SaturatedPixel8(p, e, out);
            if (kStride == 4) out[3] = 0;
        }
    }
}

void CColorCorrection::CorrectRow16(const uint16_t* p, uint16_t* out, int n) const {
    const uint16_t* const T[3] = {m_pWordTable[0], m_pWordTable[1], m_pWordTable[2]};
    if (m_bMonochrome) {
        for (int j = 0; j < n; j++, p += 3, out += 3) {
            // All three samples are read before any is written, as in the other branches each is
            // read before its own slot is overwritten, so out may equal p.
            uint16_t v = std::max({T[0][Index(p[0])], T[1][Index(p[1])], T[2][Index(p[2])]});
            out[0] = out[1] = out[2] = v;
        }
    } else if (m_fSaturation == 0) {
        for (int j = 0; j < n; j++, p += 3, out += 3) {
            out[0] = T[0][Index(p[0])];
            out[1] = T[1][Index(p[1])];
            out[2] = T[2][Index(p[2])];
        }
    } else {
        double e = SaturationExponent();
        for (int j = 0; j < n; j++, p += 3, out += 3) SaturatedPixel16(p, e, out);
    }
}

void CColorCorrection::CorrectPixel8(const uint16_t* p, uint8_t* out) const { Correct8<3>(p, out, 1); }

void CColorCorrection::CorrectRow8(const uint16_t* p, uint8_t* out, int n) const {
    Correct8<4>(p, out, n);
}

void CColorCorrection::CorrectPixel16(const uint16_t* p, uint16_t* out) const {
    // A saturation exponent is computed per call, so whole rows are cheaper through CorrectRow16
    // than pixel by pixel.
    CorrectRow16(p, out, 1);
}

void CColorCorrection::Describe(CFieldWriter& w) const {
    w.Double("m_fWhiteAmount", m_fWhiteAmount);
    w.Double("m_fWhiteAngle", m_fWhiteAngle);
    w.Double("m_fMidAmount", m_fMidAmount);
    w.Double("m_fMidAngle", m_fMidAngle);
    w.Double("m_fBlackAmount", m_fBlackAmount);
    w.Double("m_fBlackAngle", m_fBlackAngle);
    w.Double("m_fSaturation", m_fSaturation);
    w.Double("m_fBlackLevel", m_fBlackLevel);
    w.Double("m_fWhiteLevel", m_fWhiteLevel);
    w.Double("m_fMidrange", m_fMidrange);
    w.Bool("m_bMonochrome", m_bMonochrome);
    w.Bool("m_bNegative", m_bNegative);
}
