// libFuzzer target over the project reader: any bytes must be refused with
// a reason or read into a document that writes itself back and reads again,
// without a crash, a leak or an undefined operation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/CArchive.h"
#include "project/CPanoramaDoc.h"
#include "project/CProjectFile.h"
#include "support/CScriptedHost.h"

namespace {
// Two documents reused across inputs (building a document's colour tables
// costs more than reading most inputs), put back to a new project's state
// before each input.
CPanoramaDoc& Fresh(CPanoramaDoc*& pDoc, const std::vector<uint8_t>& pristine) {
    if (!pDoc) pDoc = new CPanoramaDoc;
    pDoc->DeleteAllImages();
    pDoc->RestoreSettings(pristine);
    static const CColorCorrection neutral;
    if (!pDoc->m_colorCorrection.IsEqual(&neutral)) pDoc->m_colorCorrection.Reset();
    pDoc->m_strProjectDir.clear();
    pDoc->m_strAlternateDir.clear();
    pDoc->m_nFileVersion = -1;
    pDoc->m_pendingDeletes.clear();
    return *pDoc;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CPanoramaDoc* pDoc = nullptr;
    static CPanoramaDoc* pAgain = nullptr;
    static const std::vector<uint8_t> pristine = CPanoramaDoc().SnapshotSettings();
    CScriptedHost host;   // cancels every dialog, records every message
    CHost::Set(&host);
    {
        // A path in a folder that does not exist: no pixel file of the
        // project's own folder can be found, nothing can be written.
        const std::string path = "/nonexistent-fuzz-folder/fuzz.pan";
        CPanoramaDoc& doc = Fresh(pDoc, pristine);
        std::string reason;
        CProjectFile::EResult r = CProjectFile::ReadBytes(doc, path, std::vector<uint8_t>(data, data + size), reason);
        if (r != CProjectFile::ok && reason.empty()) std::abort();
        if (r == CProjectFile::ok) {
            CArchive ar(CArchive::store);
            doc.Serialize(ar);
            CPanoramaDoc& again = Fresh(pAgain, pristine);
            if (CProjectFile::ReadBytes(again, path, ar.GetBuffer(), reason) != CProjectFile::ok) std::abort();
        }
        // Nothing of this input stays behind.
        doc.DeleteAllImages();
        if (pAgain) pAgain->DeleteAllImages();
    }
    CHost::Set(nullptr);
    return 0;
}
