#pragma once
#include "platform/CRuntimeClass.h"

class CArchive;
class CFieldWriter;

// Root of every class with run-time class information.
class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& ar);
    // Hands the fields of the object's record to a writer, by member name.
    virtual void Describe(CFieldWriter& writer) const;
    bool IsKindOf(const CRuntimeClass* pClass) const;

    static const CRuntimeClass classCObject;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// In the class body: run-time class plus factory.
#define DECLARE_DYNAMIC(class_name)                                   \
public:                                                               \
    static const CRuntimeClass class##class_name;                     \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_SERIAL(class_name)                                    \
    DECLARE_DYNAMIC(class_name)                                       \
    static CObject* CreateObject();

// In one source file: defines and registers the class by name.
#define IMPLEMENT_DYNAMIC(class_name, base_name)                      \
    const CRuntimeClass class_name::class##class_name = {             \
        #class_name, -1, false, nullptr, RUNTIME_CLASS(base_name)};   \
    const CRuntimeClass* class_name::GetRuntimeClass() const {        \
        return RUNTIME_CLASS(class_name);                             \
    }

#define IMPLEMENT_SERIAL(class_name, base_name, schema, versionable)  \
    CObject* class_name::CreateObject() { return new class_name; }    \
    const CRuntimeClass class_name::class##class_name = {             \
        #class_name, schema, versionable, &class_name::CreateObject,  \
        RUNTIME_CLASS(base_name)};                                    \
    const CRuntimeClass* class_name::GetRuntimeClass() const {        \
        return RUNTIME_CLASS(class_name);                             \
    }                                                                 \
    static const bool s_registered##class_name =                      \
        (CRuntimeClass::Register(RUNTIME_CLASS(class_name)), true);
