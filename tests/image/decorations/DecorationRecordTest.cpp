/*
 * Pins the stored form of the decoration classes, from run-time class lookup down to single bytes.
 * Serialize writes a common 24-byte part first and the fields of the derived class after it, and
 * it reads them back in the same order. Most tests compare records as bytes, which covers every
 * stored field at once. The later tests cut or patch a good record and expect CArchiveException
 * when a value is missing or out of range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "DecorationTestSupport.h"
#include "image/decorations/CAlignRect.h"
#include "image/decorations/CCorner.h"
#include "image/decorations/CCropRect.h"
#include "image/decorations/CFixedSizeRect.h"
#include "image/decorations/CPreviewRect.h"
#include "platform/CArchiveException.h"
#include "support/CFakePanoramaView.h"

namespace {

// One decoration of every registered class, with geometry that is not the default.
std::vector<std::unique_ptr<CDecoration>> OneOfEach() {
    // The order matters: the table of record sizes below is matched to this list by index.
    std::vector<std::unique_ptr<CDecoration>> all;
    all.emplace_back(new CDecoration(1, -2, 3, 4));
    all.emplace_back(new CRectDecoration(CRect{5, 6, 70, 80}));
    auto* corner = new CCorner(9, 10, 3);
    // Flags are cleared on some objects because a copy that merely kept the defaults would
    // otherwise compare equal.
    corner->SetMovable(false);
    all.emplace_back(corner);
    all.emplace_back(new CFixedSizeRect(11, 12, 130, 140));
    auto* align = new CAlignRect(CRect{15, 16, 170, 180});
    align->m_nDx = -7, align->m_nDy = 8;
    all.emplace_back(align);
    all.emplace_back(new CCropRect(0.25, 1.5, 30.75, 41.0, 12, -3));
    auto* preview = new CPreviewRect(CRect{19, 20, 210, 220});
    preview->SetVisible(false);
    all.emplace_back(preview);
    return all;
}

TEST(DecorationRecordTest, EveryClassIsRegisteredWithSchema1) {
    for (const char* name : {"CDecoration", "CRectDecoration", "CCorner", "CFixedSizeRect", "CAlignRect",
                             "CCropRect", "CPreviewRect"}) {
        const CRuntimeClass* pClass = CRuntimeClass::FromName(name);
        ASSERT_NE(pClass, nullptr) << name;
        EXPECT_EQ(pClass->m_nSchema, 1) << name;
        // CreateObject builds the object from the class entry alone, so each class needs a default
        // constructor.
        std::unique_ptr<CObject> created(pClass->CreateObject());
        ASSERT_NE(created, nullptr) << name;
        EXPECT_EQ(created->GetRuntimeClass(), pClass);
        EXPECT_TRUE(created->IsKindOf(RUNTIME_CLASS(CDecoration)));
    }
}

TEST(DecorationRecordTest, CloneIsAnEqualCopyWithoutAView) {
    CFakePanoramaView view;
    for (auto& d : OneOfEach()) {
        // The decoration is released into the view first, so that the original has a view and the
        // null view of the clone means something.
        CDecoration* shown = d.release();
        view.AddDecoration(shown);
        std::unique_ptr<CDecoration> clone(shown->Clone());
        EXPECT_EQ(clone->GetRuntimeClass(), shown->GetRuntimeClass());
        EXPECT_EQ(clone->GetView(), nullptr);
        EXPECT_EQ(RecordBytes(*clone), RecordBytes(*shown)) << shown->GetRuntimeClass()->m_lpszClassName;
    }
    const CAlignRect* align = nullptr;
    for (CDecoration* d : *view.GetDecorations())
        if ((align = dynamic_cast<const CAlignRect*>(d))) break;
    ASSERT_NE(align, nullptr);
    std::unique_ptr<CDecoration> clone(align->Clone());
    EXPECT_EQ(static_cast<CAlignRect*>(clone.get())->m_nDx, -7);
}

TEST(DecorationRecordTest, RoundTripThroughTheArchive) {
    auto all = OneOfEach();
    CArchive out(CArchive::store);
    // WriteObject stores the class along with the record. That is why reading can ask for a
    // CDecoration and still get the exact derived class back.
    for (auto& d : all) out.WriteObject(d.get());
    CArchive in(CArchive::load, out.GetBuffer());
    for (auto& d : all) {
        std::unique_ptr<CObject> read(in.ReadObject(RUNTIME_CLASS(CDecoration)));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetRuntimeClass(), d->GetRuntimeClass());
        auto* decoration = static_cast<CDecoration*>(read.get());
        EXPECT_EQ(RecordBytes(*decoration), RecordBytes(*d)) << d->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(decoration->GetView(), nullptr);
    }
    // Nothing may be left over: a class that read fewer bytes than it wrote would shift the
    // objects behind it.
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(DecorationRecordTest, RecordsHaveTheirSizes) {
    auto all = OneOfEach();
    // The common part is six 4-byte fields, 24 bytes. A corner adds one such field (28), an
    // aligned rectangle two (32), and a crop rectangle 16 doubles and two integers: 24 + 128 + 8 =
    // 160.
    size_t sizes[] = {24, 24, 28, 24, 32, 160, 24};
    for (size_t i = 0; i < all.size(); i++)
        EXPECT_EQ(RecordBytes(*all[i]).size(), sizes[i]) << all[i]->GetRuntimeClass()->m_lpszClassName;
}

TEST(DecorationRecordTest, ExactBytesOfACornerRecord) {
    CCorner corner(1, -2, 3);
    corner.SetSize(300, 4);
    corner.SetMovable(false);
    // Integers are stored low byte first in two's complement, so 300 = 0x012C becomes 2C 01 00 00
    // and -2 becomes FE FF FF FF. Flags take four bytes each.
    const std::vector<uint8_t> expected = {
        0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF,   // x, y
        0x2C, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,   // cx, cy
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // visible, movable
        0x03, 0x00, 0x00, 0x00};                          // corner
    EXPECT_EQ(RecordBytes(corner), expected);
}

TEST(DecorationRecordTest, CropRectangleRecordOrder) {
    CCropRect r(CRect{0, 0, 4, 2});   // start (0, 1), end (4, 1), top 1, bottom 1
    std::vector<uint8_t> bytes = RecordBytes(r);
    ASSERT_EQ(bytes.size(), 160u);
    // The common 24 bytes are skipped, which leaves 16 doubles and two integers.
    CArchive in(CArchive::load, std::vector<uint8_t>(bytes.begin() + 24, bytes.end()));
    double v[16];
    for (double& d : v) in >> d;
    // Read as pairs: the start (0, 1) and end (4, 1), the unit vectors (1, 0) and (0, 1), then the
    // corners (0, 0), (4, 0), (4, 2) and (0, 2) in turn.
    const double expected[16] = {0, 1, 4, 1, 1, 0, 0, 1, 0, 0, 4, 0, 4, 2, 0, 2};
    for (int i = 0; i < 16; i++) EXPECT_EQ(v[i], expected[i]) << i;
    int32_t top, bottom;
    in >> top >> bottom;
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 1);
}

TEST(DecorationRecordTest, AnyNonZeroFlagReadsAsTrue) {
    std::vector<uint8_t> bytes(24, 0);
    bytes[16] = 5;      // visible
    // Byte 23 is the top byte of the second flag, so the value is negative as a signed integer. A
    // test for greater than zero, or of the low byte alone, would read false.
    bytes[23] = 0x80;   // movable, high byte
    CArchive in(CArchive::load, bytes);
    CDecoration d;
    d.Serialize(in);
    EXPECT_TRUE(d.IsVisible());
    EXPECT_TRUE(d.IsMovable());
}

TEST(DecorationRecordTest, ATruncatedRecordIsRefused) {
    CAlignRect r(CRect{1, 2, 3, 4});
    std::vector<uint8_t> bytes = RecordBytes(r);
    // 31 of 32 bytes remain, so only the very last integer cannot be read in full.
    bytes.pop_back();
    CArchive in(CArchive::load, bytes);
    CAlignRect back;
    EXPECT_THROW(back.Serialize(in), CArchiveException);
}

}  // namespace

namespace {

// A record with one field replaced.
template <class T>
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t offset, T value) {
    // The type of value decides how many bytes are replaced, hence the int32_t casts at the calls.
    // The offset plus that size must stay within the record, as nothing checks it here. The vector
    // is a copy, so the caller's record can be patched again.
    std::memcpy(&bytes[offset], &value, sizeof value);
    return bytes;
}

template <class D>
bool Refused(const std::vector<uint8_t>& bytes) {
    // Only CArchiveException counts as a refusal; another exception passes through and fails the
    // test.
    CArchive in(CArchive::load, bytes);
    D d;
    try {
        d.Serialize(in);
    } catch (const CArchiveException&) {
        return true;
    }
    return false;
}

TEST(DecorationRecordTest, ValuesNoImageCanHaveAreRefused) {
    const auto rect = RecordBytes(CDecoration(1, 2, 3, 4));
    // Coordinates of -268435456 still load while 2000000000 does not, so the accepted range ends
    // somewhere between these magnitudes. Offset 0 is x and offset 12 is the height.
    EXPECT_FALSE(Refused<CDecoration>(Patched(rect, 0, int32_t(-(1 << 28)))));
    EXPECT_TRUE(Refused<CDecoration>(Patched(rect, 0, int32_t(2000000000))));
    EXPECT_TRUE(Refused<CDecoration>(Patched(rect, 12, int32_t(-2000000000))));
    const auto corner = RecordBytes(CCorner(1, 2, 3));
    EXPECT_TRUE(Refused<CCorner>(Patched(corner, 24, int32_t(4))));
    EXPECT_TRUE(Refused<CCorner>(Patched(corner, 24, int32_t(-1))));
    const auto align = RecordBytes(CAlignRect(CRect{1, 2, 3, 4}));
    EXPECT_TRUE(Refused<CAlignRect>(Patched(align, 28, int32_t(INT32_MIN))));
    const auto crop = RecordBytes(CCropRect(CRect{1, 2, 30, 40}));
    // The unpatched record loads, which shows that the refusals below come from the patched field.
    // Offset 24 is the first double, 24 + 8 * 9 the tenth, and 152 = 24 + 128 the first integer
    // after the doubles.
    EXPECT_FALSE(Refused<CCropRect>(crop));
    EXPECT_TRUE(Refused<CCropRect>(Patched(crop, 24, std::nan(""))));
    EXPECT_TRUE(Refused<CCropRect>(Patched(crop, 24 + 8 * 9, 1e300)));
    EXPECT_TRUE(Refused<CCropRect>(Patched(crop, 152, int32_t(INT32_MAX))));
}

}  // namespace
