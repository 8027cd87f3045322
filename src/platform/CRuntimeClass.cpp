/*
 * Keeps a process-wide map from class names to class records, creates objects through a record's
 * factory pointer and tests ancestry by following base pointers.
 */
#include "platform/CRuntimeClass.h"

#include <map>

#include "platform/CObject.h"

namespace {
// Function-local so that registration from other files' static initialisers
// always finds it constructed.
std::map<std::string, const CRuntimeClass*>& Registry() {
    static std::map<std::string, const CRuntimeClass*> registry;
    return registry;
}
}  // namespace

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBase) const {
    // A class counts as derived from itself; a null pBase gives false.
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBase) return true;
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(const std::string& name) {
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second;
}

void CRuntimeClass::Register(const CRuntimeClass* pClass) {
    // The map stores the pointer, so the record must stay alive. A repeated name replaces the
    // earlier entry.
    Registry()[pClass->m_lpszClassName] = pClass;
}
