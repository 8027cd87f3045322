#pragma once
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

// libjpeg's standard error manager, changed so that a fatal error returns
// control to the caller (longjmp to the point set before each library call)
// instead of ending the program, and so that nothing is printed: the first
// error and the first warning that means lost picture data are kept for the
// message the user sees.
struct CJpegErrorManager {
    jpeg_error_mgr m_pub;
    std::jmp_buf m_jump;
    char m_szError[JMSG_LENGTH_MAX] = {};
    char m_szWarning[JMSG_LENGTH_MAX] = {};
    bool m_bFailed = false;

    // Fills m_pub through jpeg_std_error and installs the handlers; returns
    // the manager to assign to the state's err field.
    jpeg_error_mgr* Install();
    std::string Error() const { return m_szError; }
    std::string Warning() const { return m_szWarning; }
};
