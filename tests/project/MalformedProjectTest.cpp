/*
 * Feeds hand-built project files to CProjectFile and checks that damaged ones are refused without
 * a trace. Small writer functions compose the bytes: a Ref writes one object reference, Image one
 * record, and Project joins the header, the correction, both image lists and the settings. The
 * fixture snapshots a marked document in SetUp, and ExpectRefused compares the document with it
 * after the failed read. Object numbers follow file order, so putting a new image ahead of others
 * changes what a later number refers to.
 */
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "project/CProjectFile.h"
#include "project/ProjectBytes.h"
#include "support/CScriptedHost.h"

namespace {

using Ref = std::function<void(CBytes&)>;
// The word 0 is a null pointer: accepted as a source or thumbnail, refused as an entry of a list.
const Ref kNull = [](CBytes& b) { b.w(0); };
// Classes and objects share one numbering: 1 is the class CImage, 2 the imported image, 3 the next
// new image in the file.
Ref Number(uint16_t n) { return [n](CBytes& b) { b.w(n); }; }

// One v13 image record with the given references (no pixel file).
void Image(CBytes& b, const Ref& source, const Ref& thumb, int rotation = 0, uint32_t w = 4, uint32_t h = 3,
           const std::string& name = "trimmed") {
    b.dw(0).dw(w).dw(h).dw(0).f(1).f(1);
    // The source stands before the name and the thumbnail after it, so a new image nested in
    // either takes its number in that order, after the number of the image that holds it.
    source(b);
    b.s(name).dw(0).dw(0);
    thumb(b);
    b.dw(0).dw(2).dw(0).dw(2).s("").dw(400).dw(300).dw(1).dw(rotation).w(0).dw(1).dw(0).s("");
}

Ref NewImage(const Ref& source = kNull, const Ref& thumb = kNull) {
    // Captures by value, because the returned writer runs after the two parameters are gone.
    return [=](CBytes& b) {
        b.w(0x8001);   // class 1 (CImage) is always defined first
        Image(b, source, thumb);
    };
}

void Settings(CBytes& b) {
    // The settings always have the version 13 layout, whatever version Project puts in the header.
    CPanoramaDoc doc;
    CArchive ar(CArchive::store);
    doc.Serialize(ar);
    // The settings are what follows the correction and two empty lists.
    size_t at = 8 + CBytes::DefaultCorrection().size() + 4;
    b.v.insert(b.v.end(), ar.GetBuffer().begin() + at, ar.GetBuffer().end());
}

// A project whose imported list holds one image (class 1, object 2) and
// whose working list holds the given references.
std::vector<uint8_t> Project(const std::function<void(CBytes&)>& firstImage,
                             const std::vector<Ref>& working, uint32_t version = 13,
                             const Ref& workingCount = nullptr) {
    CBytes b;
    b.dw(0xFF060699).dw(version);
    b.raw(CBytes::DefaultCorrection());
    // The class definition is spelled out here: new-class tag, schema 1, name length 6, name.
    // firstImage therefore writes only the record's fields and no tag of its own.
    b.w(1).w(0xFFFF).w(1).w(6).chars("CImage");
    firstImage(b);
    if (workingCount)
        workingCount(b);
    else
        b.w(uint16_t(working.size()));
    // An overriding workingCount changes the count alone; the references that follow are still
    // those of the vector.
    for (const Ref& r : working) r(b);
    Settings(b);
    return b.v;
}

// The working image is object 3 and its source is object 2, the imported one, so the base covers a
// back reference as well as a class reference.
std::vector<uint8_t> Valid() {
    return Project([](CBytes& b) { Image(b, kNull, kNull); }, {NewImage(Number(2))});
}

class MalformedProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        CHost::Set(&m_host);
        // Values unlike those of a new document, so a reader that resets or overwrites the
        // settings is noticed.
        m_doc.m_nTiles = 33;   // a setting that a refused file must not change
        m_doc.m_colorCorrection.m_fSaturation = 0.25f;   // nor the correction
        m_correction.CopyFrom(&m_doc.m_colorCorrection);
        m_before = m_doc.SnapshotSettings();
        // Taken before any read, so that images created by a failed read and never deleted show up
        // as a higher count.
        m_nLive = CImage::LiveImages().size();
    }
    void TearDown() override { CHost::Set(nullptr); }

    // Refused, and nothing of it is left behind.
    void ExpectRefused(const std::vector<uint8_t>& bytes, CProjectFile::EResult expected, const char* what) {
        // Every call reads into the same m_doc, so a loop of cases also depends on the earlier
        // refusals having left it untouched.
        std::string reason;
        EXPECT_EQ(CProjectFile::ReadBytes(m_doc, "/p/x.pan", bytes, reason), expected) << what;
        EXPECT_FALSE(reason.empty()) << what;
        EXPECT_TRUE(m_doc.m_allImages.empty()) << what;
        EXPECT_TRUE(m_doc.m_importedImages.empty()) << what;
        EXPECT_TRUE(m_doc.m_workingImages.empty()) << what;
        EXPECT_EQ(m_doc.SnapshotSettings(), m_before) << what;
        EXPECT_TRUE(m_doc.m_colorCorrection.IsEqual(&m_correction)) << what;
        // The document has never read a file successfully, so its version must still be -1 even
        // when the header was readable.
        EXPECT_EQ(m_doc.m_nFileVersion, -1) << what;
        EXPECT_EQ(CImage::LiveImages().size(), m_nLive) << what;
    }

    CScriptedHost m_host;
    CPanoramaDoc m_doc;
    std::vector<uint8_t> m_before;
    CColorCorrection m_correction;
    size_t m_nLive = 0;
};

TEST_F(MalformedProjectTest, TheValidBaseIsRead) {
    CPanoramaDoc doc;
    std::string reason;
    ASSERT_EQ(CProjectFile::ReadBytes(doc, "", Valid(), reason), CProjectFile::ok) << reason;
    EXPECT_EQ(doc.m_workingImages[0]->m_pSource, doc.m_importedImages[0]);
}

// Every cut through the header and the object graph; the fixed-size
// settings that follow at a stride that still lands inside every kind of field.
TEST_F(MalformedProjectTest, EveryTruncationIsRefused) {
    std::vector<uint8_t> full = Valid();
    CBytes settings;
    Settings(settings);
    // The settings are the tail of the file, so subtracting their length gives the offset where
    // the lists end.
    size_t graphEnd = full.size() - settings.v.size();
    // Starts with the empty file and stops one byte short of the whole one. A DWORD has three
    // inner offsets, so steps of 3 still cut inside each of them.
    for (size_t n = 0; n < full.size(); n += n < graphEnd + 8 ? 1 : 3)
        ExpectRefused(std::vector<uint8_t>(full.begin(), full.begin() + n), CProjectFile::damaged, "truncated");
}

TEST_F(MalformedProjectTest, DamagedGraphsAreRefused) {
    auto first = [](const Ref& source, const Ref& thumb, int rotation = 0, uint32_t w = 4, uint32_t h = 3) {
        return [=](CBytes& b) { Image(b, source, thumb, rotation, w, h); };
    };
    auto plain = first(kNull, kNull);
    std::vector<uint8_t> unknownClass = Valid();
    unknownClass[8 + CBytes::DefaultCorrection().size() + 12] = 'X';   // "CImage" -> "CImagX"
    std::vector<uint8_t> schema = Valid();
    // Skips the 8 header bytes, the correction, the list count and the new-class tag (2 bytes
    // each) to reach the low byte of the schema, turning 1 into 2.
    schema[8 + CBytes::DefaultCorrection().size() + 4] = 2;
    // A well-formed new object of a known class that is not an image, put where an image is
    // expected.
    const Ref wrongKind = [](CBytes& b) { b.w(0xFFFF).w(1).w(16).chars("CColorCorrection"); };
    // A record up to the name, whose length climbs through both escapes: 0xFF says a WORD follows,
    // 0xFFFF says a DWORD follows, and that claims 0x7FFFFFFF characters.
    const Ref hugeString = [](CBytes& b) { b.dw(0).dw(1).dw(1).dw(0).f(1).f(1).w(0).b(0xFF).w(0xFFFF).dw(0x7FFFFFFF); };
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    // The numbers decide each graph case. In the cycle, image 2 has the new image 3 as source, and
    // 3 names 2 again. For the shared thumbnail, 3 is the thumbnail of 2 and also of the working
    // image 4. Number 9 was never assigned, and 1 is a class, not an object. The huge picture has
    // sides that fit easily, but 100000 x 100000 is 10,000,000,000 pixels, more than 32 bits hold.
    const Case cases[] = {
        {"unknown class", unknownClass},
        {"schema mismatch", schema},
        {"wrong kind of source", Project(first(wrongKind, kNull), {})},
        {"dangling number", Project(first(Number(9), kNull), {})},
        {"number of a class", Project(plain, {Number(1)})},
        {"own source", Project(first(Number(2), kNull), {})},
        {"sources in a cycle", Project(first(NewImage(Number(2)), kNull), {})},
        {"shared thumbnail", Project(first(kNull, NewImage()), {NewImage(kNull, Number(3))})},
        {"listed thumbnail", Project(first(kNull, NewImage()), {Number(3)})},
        {"own thumbnail", Project(first(kNull, Number(2)), {})},
        {"null in a list", Project(plain, {kNull})},
        {"rotation 7", Project(first(kNull, kNull, 7), {})},
        {"absurd size", Project(first(kNull, kNull, 0, 2000000000, 3), {})},
        {"huge picture", Project(first(kNull, kNull, 0, 100000, 100000), {})},
        {"absurd count", Project(plain, {}, 13, [](CBytes& b) { b.w(0xFFFF).dw(0x7FFFFFFF); })},
        {"absurd string length", Project(hugeString, {})},
        {"version 0", Project(plain, {}, 0)},
    };
    for (const Case& c : cases) ExpectRefused(c.bytes, CProjectFile::damaged, c.what);
}

TEST_F(MalformedProjectTest, NewerVersionsAreRefusedWithTheirOwnMessage) {
    // 14 is the first version past 13. 0xFFFFFFFF would be -1 if taken as signed, and must still
    // count as newer, not as damaged.
    for (uint32_t v : {14u, 0xFFFFFFFFu}) ExpectRefused(Project([](CBytes& b) { Image(b, kNull, kNull); }, {}, v),
                                                      CProjectFile::newer, "newer");
    std::string path = std::string(VISTALOOM_BINARY_DIR) + "/newer.pan";
    CBytes b;
    // Eight bytes of header are enough: the version is judged before the absent rest could be
    // called damage.
    b.dw(0xFF060699).dw(14);
    ASSERT_TRUE(CProjectFile::WriteFileBytes(path, b.v));
    EXPECT_FALSE(m_doc.OnOpenDocument(path));
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_host.m_messages[0].text, path + "\nwas created with a newer version of Vistaloom.\nThis version cannot read it.");
    EXPECT_EQ(m_host.m_messages[0].title, "Alert");
    EXPECT_EQ(m_host.m_messages[0].icon, EMessageIcon::Error);
    std::remove(path.c_str());
}

TEST_F(MalformedProjectTest, ADamagedOrMissingFileIsReportedByName) {
    std::string path = std::string(VISTALOOM_BINARY_DIR) + "/damaged.pan";
    std::vector<uint8_t> bytes = Valid();
    // Half the file keeps a valid header, so the failure is damage and not an unknown version.
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(CProjectFile::WriteFileBytes(path, bytes));
    EXPECT_FALSE(m_doc.OnOpenDocument(path));
    EXPECT_FALSE(m_doc.OnOpenDocument(path + ".missing"));
    ASSERT_EQ(m_host.m_messages.size(), 2u);
    for (const auto& m : m_host.m_messages) {
        // The second path is the first with a suffix, so both messages start with the same text.
        EXPECT_EQ(m.text.rfind(path, 0), 0u) << m.text;
        EXPECT_NE(m.text.find("The project is not opened."), std::string::npos) << m.text;
        EXPECT_EQ(m.title, "Alert");
        EXPECT_EQ(m.icon, EMessageIcon::Error);
    }
    EXPECT_EQ(m_doc.GetPathName(), "");
    std::remove(path.c_str());
}

// A document that already holds a project keeps it when another file
// cannot be read.
TEST_F(MalformedProjectTest, AFailedReadKeepsTheDocumentAsItWas) {
    CPanoramaDoc doc;
    std::string reason;
    ASSERT_EQ(CProjectFile::ReadBytes(doc, "", Valid(), reason), CProjectFile::ok);
    // Copies the pointers, so the later comparison shows that the same image objects are kept, not
    // equal replacements.
    CImageList all = doc.m_allImages;
    std::vector<uint8_t> bytes = Valid();
    // Only the last byte is lost, so the read fails at the very last field, when the whole image
    // graph has already been read.
    bytes.pop_back();
    EXPECT_EQ(CProjectFile::ReadBytes(doc, "", bytes, reason), CProjectFile::damaged);
    EXPECT_EQ(doc.m_allImages, all);
    EXPECT_EQ(doc.m_workingImages[0]->m_pSource, doc.m_importedImages[0]);
}

}  // namespace
