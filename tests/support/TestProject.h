#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "support/CScriptedHost.h"

// A project for tests: a scripted host installed for the lifetime of the
// object, one document (which owns the images added to it) and, on demand,
// a private temporary folder with a project path in it.
class CTestProject {
public:
    CTestProject();
    ~CTestProject();
    CTestProject(const CTestProject&) = delete;
    CTestProject& operator=(const CTestProject&) = delete;

    // Creates the folder on first use; removed with everything in it at the end.
    const std::string& TempDir();
    // Gives the document a path name in the temporary folder (nothing is written).
    std::string SetProjectPath(const std::string& fileName = "project.pan");

    // Puts an image into the document (all images, and list when given).
    template <class T>
    T* Add(T* pImage, CImageList* pList = nullptr) {
        pImage->SetDocument(m_pDoc);
        pImage->SetCorrection(&m_pDoc->m_colorCorrection);
        m_pDoc->AddImage(pImage, pList ? *pList : m_pDoc->m_allImages);
        return pImage;
    }

    CScriptedHost m_host;
    CPanoramaDoc* m_pDoc = nullptr;

private:
    std::string m_strTempDir;
};

// Gtest fixture with a CTestProject named m_project.
class ProjectTest : public ::testing::Test {
protected:
    CTestProject m_project;
    CPanoramaDoc* Doc() { return m_project.m_pDoc; }
};

// Pixel helpers. Values are given top-based: f(x, y, channel) with channels
// blue, green, red.
using PixelFn16 = std::function<uint16_t(int x, int y, int k)>;
using PixelFn8 = std::function<uint8_t(int x, int y, int k)>;

// Sizes the image (allocating its store) and fills it.
void FillImage16(CImage* pImage, int width, int height, const PixelFn16& f);
void FillImage8(CImage* pImage, int width, int height, const PixelFn8& f);
