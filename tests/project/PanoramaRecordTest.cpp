/*
 * Saves a three-element panorama with chosen offsets through the fixture's document, then reads
 * the bytes into a fresh one and checks whether they are accepted. The offsets are set directly on
 * the elements, so impossible values reach the file as they would in a damaged one.
 */
#include <gtest/gtest.h>

#include "project/CProjectFile.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/CPanoramaImage.h"
#include "support/TestProject.h"

// A panorama's record read back: alignment offsets that no pair of its
// photographs could have produced (a damaged file) are refused.

namespace {

struct Offset { int dx, dy; };

class PanoramaRecordTest : public ProjectTest {
protected:
    // A saved panorama of three 100 x 50 elements with these offsets.
    std::string Save(const Offset (&offsets)[3]) {
        // Only the panorama is put in the working list; the elements are reached through its
        // m_listImages.
        auto* p = m_project.Add(new CPanoramaImage, &Doc()->m_workingImages);
        p->m_nProjectSaveMode = 0;
        CAlignableFullFilterImage* prev = nullptr;
        for (int k = 0; k < 3; k++) {
            auto* e = m_project.Add(new CAlignableFullFilterImage);
            e->SetName("alignable");
            e->m_nWidth = 100;
            e->m_nHeight = 50;
            e->m_bDirty = true;
            // Chains each element to the one before; the first gets null.
            e->SetReference(prev);
            e->m_nOffsetX = offsets[k].dx;
            e->m_nOffsetY = offsets[k].dy;
            p->m_listImages.push_back(e);
            prev = e;
        }
        const std::string path = m_project.TempDir() + "/p.pan";
        EXPECT_TRUE(Doc()->SaveAs(path));
        return path;
    }
};

TEST_F(PanoramaRecordTest, OffsetsNoPhotographsCanProduceAreDamage) {
    struct Case { const char* name; Offset offsets[3]; bool ok; };
    // The accepted extreme is twice the element size: 200 for a width of 100, 100 for a height of
    // 50. The flipped bit in x is bit 19, giving 524348.
    const Case cases[] = {
        {"aligned", {{0, 6}, {60, -6}, {-70, 4}}, true},
        {"as far as a pair can be", {{200, 100}, {200, -100}, {-200, 100}}, true},
        {"a flipped bit in x", {{0, 0}, {60, 0}, {524288 + 60, 0}}, false},
        {"a flipped bit in y", {{0, 0}, {60, -(1 << 30)}, {60, 0}}, false},
        {"a first offset beyond the chain", {{0, 1 << 20}, {60, 0}, {60, 0}}, false},
    };
    for (const Case& c : cases) {
        const std::string path = Save(c.offsets);
        std::vector<uint8_t> bytes;
        std::string reason;
        ASSERT_TRUE(CProjectFile::ReadFileBytes(path, bytes, reason));
        CPanoramaDoc doc;
        EXPECT_EQ(CProjectFile::ReadBytes(doc, path, bytes, reason), c.ok ? CProjectFile::ok : CProjectFile::damaged)
            << c.name << ": " << reason;
        if (!c.ok) {
            // Makes sure the offsets caused the refusal, not some other field.
            EXPECT_NE(reason.find("offset"), std::string::npos) << c.name << ": " << reason;
        }
        // Empties the document so that the next case saves one panorama only.
        Doc()->DeleteAllImages();
    }
}

}  // namespace
