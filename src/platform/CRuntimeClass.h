#pragma once
#include <string>

class CObject;

// Run-time class information: the name written to project files, the schema,
// whether any schema is accepted when reading, a factory and the base class.
// Serializable classes register themselves (IMPLEMENT_SERIAL) so that the
// archive can create objects by the class name found in a file.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nSchema;
    bool m_bVersionable;
    CObject* (*m_pfnCreateObject)();   // null for abstract classes
    const CRuntimeClass* m_pBaseClass;

    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* pBase) const;

    // Registered serializable class by its file name, or null.
    static const CRuntimeClass* FromName(const std::string& name);
    static void Register(const CRuntimeClass* pClass);
};
