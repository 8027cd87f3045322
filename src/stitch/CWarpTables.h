#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/CPixelRows.h"

// Column tables of the cylindrical warp and the row kernels that use them.
// The trigonometry is done once per column (Build) and once per row (RowTan);
// a row is then integer work with 7-bit fractions on raw source rows, so rows
// can be computed in any order (or split across threads) with identical results.
//
// Output column i lies at angle (i + 0.5 - W'/2)/f on the cylinder; with
// t = f tan(angle): X[i] = trunc(128 t), R[i] = trunc(128 sqrt(f^2 + t^2)), and
// the source column in fixed point is W*64 + X[i] - 64. Row j of the output
// reads source row position trunc(R[i] * tanY(j)) + H*64 - 64.
class CWarpTables {
public:
    // W' for a source W pixels wide: W when f is 0, else trunc(2 f atan(W / 2f) + 0.5).
    static int WarpedWidth(float f, int sourceWidth);
    // tan((j + 0.5 - H/2) / f), rounded to a float as the row kernel uses it.
    static float RowTan(float f, int sourceHeight, int row);

    // Fills X and R for `warpedWidth` columns and clamps them at both ends so
    // that every column samples inside the source horizontally.
    void Build(float f, int sourceWidth, int sourceHeight, int warpedWidth);

    // One output row from top-down source rows. 48-bit form: three samples per
    // pixel, bit 0 of each result cleared; no-data pixels are `background` in
    // all samples with bit 0 set.
    void WarpRow16(const CPixelRows& src, float tanY, uint16_t* out, uint16_t background) const;
    // 24-bit display form: four bytes per pixel, fourth byte 0; no-data pixels
    // carry the background's low byte and a fourth byte 1.
    void WarpRow8(const CPixelRows& src, float tanY, uint8_t* out, uint16_t background) const;

    // Source row position in fixed point (before the no-data test).
    int SourceY(int column, float tanY) const {
        return static_cast<int>(static_cast<float>(m_R[column]) * tanY) + RowBase();
    }
    int SourceX(int column) const { return m_nSourceWidth * 64 + m_X[column] - 64; }

    std::vector<int> m_X, m_R;      // per output column, 7 fraction bits
    int m_nSourceWidth = 0, m_nSourceHeight = 0, m_nWidth = 0;

    // Columns are worked in chunks: a chunk that samples wholly inside the
    // source takes the branch-free kernels, a wholly outside one is filled,
    // and only a chunk on a curved edge goes pixel by pixel.
    static constexpr int kChunk = 64;

private:
    // Per column: pixel index x0 of SourceX (-1: outside) and its fraction fx,
    // the fraction repeated per sample as the kernels read it (four bytes per
    // 24-bit pixel, three samples per 48-bit pixel).
    std::vector<int> m_x0, m_fx;
    std::vector<uint8_t> m_fx8;
    std::vector<int16_t> m_fx8x4;   // 4 fx per 24-bit sample, for the 16-bit high multiply
    std::vector<uint16_t> m_fx16;
    std::vector<float> m_Rf;   // R as the float the row multiply uses
    // Per chunk of kChunk columns: the least and greatest R, and whether
    // every column samples inside the source horizontally.
    std::vector<float> m_chunkRmin, m_chunkRmax;
    std::vector<uint8_t> m_chunkColumnsInside;

    // Whether every column of chunk `chunk` samples inside the source at row
    // tangent tanY: a row position only grows with R (or only falls, for
    // tanY < 0), so the chunk's extreme R values decide.
    bool ChunkInside(int chunk, float tanY) const;

    // A row position trunc(R tanY) + RowBase() samples inside the source when
    // it is at least 0 and below RowLimit() (both neighbour rows exist).
    int RowBase() const { return m_nSourceHeight * 64 - 64; }
    unsigned RowLimit() const { return m_nSourceHeight > 1 ? unsigned(m_nSourceHeight - 1) * 128u : 0u; }

    // Source row positions of columns [c, c + n) and how many of them sample
    // outside the source.
    int ChunkRows(int c, int n, float tanY, int* sy) const;

    // The interior of evenly spaced 24-bit rows with AVX2 (where
    // Simd::Avx2() and the stride fits 32 bits), whole groups of eight
    // pixels: how many of the n it did.
    static int Span8Wide(const uint8_t* row0, ptrdiff_t stride, int lastRow, const int* sy, const int* x0,
                         const int16_t* fx4, int n, uint8_t* out);
    // The same with the row positions computed on the way, from R and the
    // row tangent as ChunkRows computes them, for a chunk wholly inside.
    static int Span8WideRows(const uint8_t* row0, ptrdiff_t stride, int lastRow, const float* Rf, float tanY,
                             int base, const int* x0, const int16_t* fx4, int n, uint8_t* out);

    struct CRowStride;
};
