/*
 * Forwards what needs the user through CTaskGraph::CallOnMain, which returns only after the lambda
 * has run, so the lambdas may capture locals and parameters by reference.
 */
#include "platform/CWorkerHost.h"

#include <chrono>

#include "platform/CTaskGraph.h"

CWorkerHost& CWorkerHost::Get() {
    static CWorkerHost s_host;
    return s_host;
}

int CWorkerHost::MessageBox(const std::string& text, const std::string& title, EMessageIcon icon,
                            EMessageButtons buttons) {
    int answer = IDOK;
    // CHost::Get() is called inside the lambda, so it is evaluated on the thread that runs the
    // lambda, not on the worker.
    CTaskGraph::CallOnMain([&] { answer = CHost::Get()->MessageBox(text, title, icon, buttons); });
    return answer;
}

bool CWorkerHost::FileDialog(const CFileDialogRequest& request, std::vector<std::string>& paths) {
    bool ok = false;
    CTaskGraph::CallOnMain([&] { ok = CHost::Get()->FileDialog(request, paths); });
    return ok;
}

void CWorkerHost::PostAutoSave(CDocument* pDoc) {
    CTaskGraph::CallOnMain([&] { CHost::Get()->PostAutoSave(pDoc); });
}

double CWorkerHost::Now() const {
    using namespace std::chrono;
    // Microseconds to seconds: 2500000 gives 2.5. The epoch is arbitrary, so only differences mean
    // something.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() * 1e-6;
}
