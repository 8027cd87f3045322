/*
 * Declares two small serializable classes and checks that the runtime class registry finds them by
 * name, creates objects from the entry and follows the base chain. The IMPLEMENT_SERIAL lines
 * supply the schema number and versionable flag read back in the test.
 */
#include <gtest/gtest.h>

#include "platform/CObject.h"

namespace {
class CTestBase : public CObject {
    DECLARE_SERIAL(CTestBase)
};
class CTestDerived : public CTestBase {
    DECLARE_SERIAL(CTestDerived)
};
IMPLEMENT_SERIAL(CTestBase, CObject, 1, false)
IMPLEMENT_SERIAL(CTestDerived, CTestBase, 13, true)
}  // namespace

TEST(CRuntimeClass, RegistryCreatesByNameAndKnowsBases) {
    const CRuntimeClass* p = CRuntimeClass::FromName("CTestDerived");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nSchema, 13);
    EXPECT_TRUE(p->m_bVersionable);
    CObject* obj = p->CreateObject();
    EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CTestBase)));
    EXPECT_TRUE(obj->IsKindOf(&CObject::classCObject));
    // CreateObject returns a heap object that the caller must delete.
    delete obj;
    CTestBase base;
    // The relation runs one way: a base object is not a kind of its derived class.
    EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(CTestDerived)));
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
}
