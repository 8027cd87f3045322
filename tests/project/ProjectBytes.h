#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imageops/CColorCorrection.h"
#include "platform/CArchive.h"

// Builds project-file bytes field by field, little-endian, for tests that
// spell out files by hand.
struct CBytes {
    std::vector<uint8_t> v;

    CBytes& b(uint8_t x) { v.push_back(x); return *this; }
    CBytes& w(uint16_t x) { return b(uint8_t(x)).b(uint8_t(x >> 8)); }
    CBytes& dw(uint32_t x) { return w(uint16_t(x)).w(uint16_t(x >> 16)); }
    CBytes& f(float x) { uint32_t u; std::memcpy(&u, &x, 4); return dw(u); }
    CBytes& d(double x) {
        uint64_t u;
        std::memcpy(&u, &x, 8);
        return dw(uint32_t(u)).dw(uint32_t(u >> 32));
    }
    CBytes& chars(const std::string& s) { v.insert(v.end(), s.begin(), s.end()); return *this; }
    // A short string (below 255 characters, plain ASCII).
    CBytes& s(const std::string& x) { return b(uint8_t(x.size())).chars(x); }
    CBytes& raw(const std::vector<uint8_t>& x) { v.insert(v.end(), x.begin(), x.end()); return *this; }

    // The record of a colour correction with its default settings (its own
    // tests spell it out).
    static std::vector<uint8_t> DefaultCorrection() {
        CColorCorrection c;
        CArchive ar(CArchive::store);
        c.Serialize(ar);
        return ar.GetBuffer();
    }
};
