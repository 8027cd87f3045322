/*
 * Supplies the root class record, which ends each base chain with null, and the do-nothing
 * defaults that derived classes override.
 */
#include "platform/CObject.h"

const CRuntimeClass CObject::classCObject = {"CObject", -1, false, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

void CObject::Describe(CFieldWriter&) const {}

bool CObject::IsKindOf(const CRuntimeClass* pClass) const {
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}
