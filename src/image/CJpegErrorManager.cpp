#include "image/CJpegErrorManager.h"

#include <jerror.h>

namespace {
CJpegErrorManager* Manager(j_common_ptr cinfo) {
    // m_pub is the first member, so the library's pointer is the manager's.
    return reinterpret_cast<CJpegErrorManager*>(cinfo->err);
}

void ErrorExit(j_common_ptr cinfo) {
    CJpegErrorManager* m = Manager(cinfo);
    if (!m->m_bFailed) (*cinfo->err->format_message)(cinfo, m->m_szError);
    m->m_bFailed = true;
    std::longjmp(m->m_jump, 1);
}

// Warnings whose data could not be decoded: the picture is incomplete.
bool LosesData(int code) {
    return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
           code == JWRN_MUST_RESYNC || code == JWRN_ARITH_BAD_CODE;
}

void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;   // trace messages
    CJpegErrorManager* m = Manager(cinfo);
    cinfo->err->num_warnings++;
    if (!m->m_szWarning[0] && LosesData(cinfo->err->msg_code))
        (*cinfo->err->format_message)(cinfo, m->m_szWarning);
}

void OutputMessage(j_common_ptr) {}
}  // namespace

jpeg_error_mgr* CJpegErrorManager::Install() {
    jpeg_error_mgr* err = jpeg_std_error(&m_pub);
    err->error_exit = ErrorExit;
    err->emit_message = EmitMessage;
    err->output_message = OutputMessage;
    m_szError[0] = m_szWarning[0] = 0;
    m_bFailed = false;
    return err;
}
