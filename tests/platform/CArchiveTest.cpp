/*
 * Checks the byte format of CArchive in both directions: numbers, strings, counts and graphs of
 * objects. Most tests write through Stored, compare the bytes with a hand-made sequence, and load
 * that sequence again. Classes and objects share one numbering, given out in the order they are
 * first met, so writer and reader must meet them in the same order. The later tests feed in
 * damaged, truncated or too deeply nested data and expect a CArchiveException. Loaded objects
 * belong to the test and are freed with DeleteLoaded.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/CArchive.h"
#include "platform/CArchiveException.h"

namespace {
using Bytes = std::vector<uint8_t>;

// A record of an int and a reference to another node (or itself).
class CArcNode : public CObject {
    DECLARE_SERIAL(CArcNode)
public:
    int32_t m_nValue = 0;
    CArcNode* m_pChild = nullptr;
    // Both branches must handle the value before the child, because the record has no field names.
    // A child is stored inside its parent's record the first time it is met, so a chain of nodes
    // recurses through this method.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_nValue;
            ar.WriteObject(m_pChild);
        } else {
            ar >> m_nValue;
            // The cast relies on ReadObject having checked the class: a record of another kind
            // throws before it gets here. A null reference simply gives null.
            m_pChild = static_cast<CArcNode*>(ar.ReadObject(RUNTIME_CLASS(CArcNode)));
        }
    }
};
IMPLEMENT_SERIAL(CArcNode, CObject, 1, false)

// Empty record; used where a node is required.
class CArcOther : public CObject {
    DECLARE_SERIAL(CArcOther)
};
IMPLEMENT_SERIAL(CArcOther, CObject, 1, false)

// Versionable: remembers the schema its record was read with, before and
// after reading a nested object.
class CArcVersioned : public CObject {
    DECLARE_SERIAL(CArcVersioned)
public:
    // The start value -2 differs from the -1 that GetObjectSchema gives outside a record, so a
    // field that was never set can be told apart.
    int m_nSchemaSeen = -2, m_nSchemaAfterNested = -2;
    CObject* m_pNested = nullptr;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteObject(m_pNested);
        } else {
            m_nSchemaSeen = ar.GetObjectSchema();
            m_pNested = ar.ReadObject(nullptr);
            // Asked again because the nested object has a schema of its own; the archive must
            // return to this record's schema afterwards.
            m_nSchemaAfterNested = ar.GetObjectSchema();
        }
    }
};
// Schema 13 is what gets written, and the last argument makes the class accept other schemas when
// reading. The two classes above pass false and insist on theirs.
IMPLEMENT_SERIAL(CArcVersioned, CObject, 13, true)

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// New-class tag, schema, name length and name.
Bytes NewClass(const std::string& name, uint16_t schema = 1) {
    // The name length is a WORD whose high byte is fixed at 0 here, so names may have at most 255
    // characters. The name itself has no terminator.
    return Cat({{0xFF, 0xFF, uint8_t(schema), uint8_t(schema >> 8), uint8_t(name.size()), 0x00}, Str(name)});
}

Bytes Stored(const std::function<void(CArchive&)>& write) {
    CArchive ar(CArchive::store);
    write(ar);
    // Returned as a copy, since the archive and its buffer end with this function.
    return ar.GetBuffer();
}

// The list names each loaded object once, however many references lead to it, so shared children
// and cycles are not deleted twice. It also holds objects created before a read failed, which no
// caller has a pointer to.
void DeleteLoaded(CArchive& ar) {
    for (CObject* p : ar.GetLoadedObjects()) delete p;
}
}  // namespace

TEST(CArchive, PrimitivesAreLittleEndian) {
    struct Case { const char* name; std::function<void(CArchive&)> write; Bytes bytes; };
    const Case cases[] = {
        {"byte", [](CArchive& ar) { ar << uint8_t(0xAB); }, {0xAB}},
        {"WORD", [](CArchive& ar) { ar << uint16_t(0x1234); }, {0x34, 0x12}},
        {"DWORD", [](CArchive& ar) { ar << uint32_t(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
        {"int -2", [](CArchive& ar) { ar << int32_t(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"float 1", [](CArchive& ar) { ar << 1.0f; }, {0x00, 0x00, 0x80, 0x3F}},
        {"float -0.5", [](CArchive& ar) { ar << -0.5f; }, {0x00, 0x00, 0x00, 0xBF}},
        {"double 1", [](CArchive& ar) { ar << 1.0; }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"double -2.5", [](CArchive& ar) { ar << -2.5; }, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}},
        {"flag true", [](CArchive& ar) { ar.WriteFlag(true); }, {1, 0, 0, 0}},
        {"flag false", [](CArchive& ar) { ar.WriteFlag(false); }, {0, 0, 0, 0}},
        {"bool", [](CArchive& ar) { ar << true; }, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Stored(c.write), c.bytes) << c.name;

    // The pieces are picked by their position in the table above, so inserting or moving a case
    // there means adjusting these indices and the reads that follow.
    CArchive ar(CArchive::load, Cat({cases[0].bytes, cases[1].bytes, cases[2].bytes, cases[3].bytes,
                                     cases[5].bytes, cases[7].bytes, {2, 0, 0, 0}, {0, 0, 0, 0}}));
    uint8_t b; uint16_t w; uint32_t dw; int32_t n; float f; double d;
    ar >> b >> w >> dw >> n >> f >> d;
    EXPECT_EQ(b, 0xAB); EXPECT_EQ(w, 0x1234); EXPECT_EQ(dw, 0x12345678u); EXPECT_EQ(n, -2);
    EXPECT_EQ(f, -0.5f); EXPECT_EQ(d, -2.5);
    EXPECT_TRUE(ar.ReadFlag());   // any non-zero value
    bool bFlag = true;
    ar >> bFlag;
    EXPECT_FALSE(bFlag);
    EXPECT_EQ(ar.Remaining(), 0u);
}

TEST(CArchive, StringLengthPrefixes) {
    struct Case { size_t length; Bytes prefix; };
    // A length below 255 takes one byte. From 255 on, 0xFF is followed by a WORD, but only up to
    // 65533: the WORD 0xFFFE marks wide text and 0xFFFF announces a DWORD, so 65534 already needs
    // the longest form.
    const Case cases[] = {
        {0, {0x00}},
        {3, {0x03}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        std::string s(c.length, 'a');
        Bytes bytes = Stored([&](CArchive& ar) { ar << s; });
        EXPECT_EQ(bytes, Cat({c.prefix, Bytes(c.length, 'a')})) << c.length;
        CArchive in(CArchive::load, bytes);
        std::string back;
        in >> back;
        EXPECT_EQ(back, s) << c.length;
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST(CArchive, NarrowStringsAreWindows1252) {
    // "Café €5": é is 0xE9 and the euro sign 0x80 in Windows-1252.
    const std::string text = "Caf\xC3\xA9 \xE2\x82\xAC" "5";
    // The prefix counts characters as stored, 7 here, although the UTF-8 text in memory takes 10
    // bytes.
    const Bytes bytes = {0x07, 'C', 'a', 'f', 0xE9, ' ', 0x80, '5'};
    EXPECT_EQ(Stored([&](CArchive& ar) { ar << text; }), bytes);
    CArchive in(CArchive::load, bytes);
    std::string back;
    in >> back;
    EXPECT_EQ(back, text);
}

TEST(CArchive, TextWindows1252CannotHoldIsWrittenWide) {
    struct Case { std::string text; Bytes bytes; };
    // Wide text starts with 0xFF and the WORD 0xFFFE, followed by a length in 16-bit units and the
    // units themselves, low byte first. One character such as U+1F600 therefore counts as 2.
    const Case cases[] = {
        // Omega U+03A9 and the CJK character U+4E2D.
        {"\xCE\xA9\xE4\xB8\xAD", {0xFF, 0xFE, 0xFF, 0x02, 0xA9, 0x03, 0x2D, 0x4E}},
        // "é" is representable, but the Greek alpha is not: the whole text goes wide.
        {"\xC3\xA9\xCE\xB1", {0xFF, 0xFE, 0xFF, 0x02, 0xE9, 0x00, 0xB1, 0x03}},
        // U+1F600 takes a surrogate pair: two characters.
        {"\xF0\x9F\x98\x80", {0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Stored([&](CArchive& ar) { ar << c.text; }), c.bytes);
        CArchive in(CArchive::load, c.bytes);
        std::string back;
        in >> back;
        EXPECT_EQ(back, c.text);
    }
}

TEST(CArchive, ReadsLongWideStrings) {
    // 300 wide characters: 0xFF, 0xFFFE, then 0xFF + WORD 300.
    std::u16string chars(300, u'\x3A9');
    // After the wide marker the length starts over with the same prefix rules as for narrow text,
    // and 300 is 0x012C. The 600 bytes of characters follow.
    Bytes bytes = {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01};
    for (size_t i = 0; i < chars.size(); i++) bytes.insert(bytes.end(), {0xA9, 0x03});
    CArchive in(CArchive::load, bytes);
    std::string back;
    in >> back;
    std::string expected;
    for (int i = 0; i < 300; i++) expected += "\xCE\xA9";
    EXPECT_EQ(back, expected);
    EXPECT_EQ(Stored([&](CArchive& ar) { ar << expected; }), bytes);
}

TEST(CArchive, Counts) {
    struct Case { uint32_t n; Bytes bytes; };
    // A count below 0xFFFF is a plain WORD. That value is the escape for a DWORD, so 0xFFFF itself
    // must already use the long form.
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Stored([&](CArchive& ar) { ar.WriteCount(c.n); }), c.bytes);
        // The count is believed only when the rest of the file could hold it.
        CArchive in(CArchive::load, Cat({c.bytes, Bytes(c.n, 0)}));
        EXPECT_EQ(in.ReadCount(), c.n);
    }
}

// A null reference takes 2 bytes, so the list is the 6-byte count plus 140000 bytes. This is
// enough for the reader to accept so large a count.
TEST(CArchive, ListOf70000ObjectsHasALongCount) {
    std::vector<CArcNode*> list(70000, nullptr);
    Bytes bytes = Stored([&](CArchive& ar) { ar.WriteObjectList(list); });
    ASSERT_EQ(bytes.size(), 6u + 2 * 70000);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}));
    CArchive in(CArchive::load, bytes);
    std::vector<CArcNode*> back;
    in.ReadObjectList(back, RUNTIME_CLASS(CArcNode));
    EXPECT_EQ(back.size(), 70000u);
}

TEST(CArchive, ObjectGraphSharesOneNumbering) {
    CArcNode b;
    b.m_nValue = 7;
    CArcNode a;
    a.m_nValue = 5;
    a.m_pChild = &b;
    // Class CArcNode is 1, a is 2, b (a known class: 0x8000 + 1) is 3.
    const Bytes expected = Cat({NewClass("CArcNode"), {5, 0, 0, 0},
                                {0x01, 0x80}, {7, 0, 0, 0}, {0x00, 0x00},
                                {0x03, 0x00},     // b again
                                {0x02, 0x00},     // a again
                                {0x00, 0x00}});   // null
    // Writing a also writes b inside it, so the later call for b produces just a back reference.
    EXPECT_EQ(Stored([&](CArchive& ar) {
                  ar.WriteObject(&a);
                  ar.WriteObject(&b);
                  ar.WriteObject(&a);
                  ar.WriteObject(nullptr);
              }),
              expected);

    CArchive in(CArchive::load, expected);
    auto* pA = static_cast<CArcNode*>(in.ReadObject(RUNTIME_CLASS(CArcNode)));
    // This reads the reference 3 and must return the very object that was created as the child of
    // a, not a second copy.
    auto* pB = static_cast<CArcNode*>(in.ReadObject(RUNTIME_CLASS(CArcNode)));
    EXPECT_EQ(in.ReadObject(RUNTIME_CLASS(CArcNode)), pA);
    EXPECT_EQ(in.ReadObject(RUNTIME_CLASS(CArcNode)), nullptr);
    EXPECT_EQ(pA->m_nValue, 5);
    EXPECT_EQ(pA->m_pChild, pB);
    EXPECT_EQ(pB->m_nValue, 7);
    EXPECT_EQ(pB->m_pChild, nullptr);
    // The order is that of creation: a is entered before its record is read, and thus before b,
    // although b is finished first.
    EXPECT_EQ(in.GetLoadedObjects(), (std::vector<CObject*>{pA, pB}));
    EXPECT_EQ(in.Remaining(), 0u);
    DeleteLoaded(in);
}

// The object has to get its number before its record is handled. Tag 2 is its own number, met
// while the record is still being read; numbering it later would make the reference point nowhere,
// and the writer would recurse without end.
TEST(CArchive, ObjectReferringToItselfIsABackReference) {
    CArcNode a;
    a.m_nValue = 9;
    a.m_pChild = &a;
    const Bytes expected = Cat({NewClass("CArcNode"), {9, 0, 0, 0}, {0x02, 0x00}});
    EXPECT_EQ(Stored([&](CArchive& ar) { ar.WriteObject(&a); }), expected);
    CArchive in(CArchive::load, expected);
    auto* p = static_cast<CArcNode*>(in.ReadObject(RUNTIME_CLASS(CArcNode)));
    EXPECT_EQ(p->m_pChild, p);
    DeleteLoaded(in);
}

// Numbers from 0x7FFF on take the long forms; the test hook gives out the
// numbers below first.
TEST(CArchive, LongTagForms) {
    CArcNode a, b;
    a.m_nValue = 1;
    b.m_nValue = 2;
    struct Case { uint32_t nFirst; Bytes secondTag; Bytes backTag; };
    // A short class tag is 0x8000 plus the number, so class 0x7FFF would give 0xFFFF, which
    // already means a new class. In the same way the WORD 0x7FFF announces a long tag and cannot
    // stand for object 0x7FFF. In the long form the top bit of the DWORD marks a class.
    const Case cases[] = {
        // class 0x7FFE, a 0x7FFF, b 0x8000: the largest short class tag, the
        // smallest long back reference.
        {0x7FFE, {0xFE, 0xFF}, {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00}},
        // class 0x7FFF: long class tag 0x80007FFF; a is 0x8000.
        {0x7FFF, {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80}, {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        const Bytes expected = Cat({NewClass("CArcNode"), {1, 0, 0, 0, 0, 0},
                                    c.secondTag, {2, 0, 0, 0, 0, 0}, c.backTag});
        EXPECT_EQ(Stored([&](CArchive& ar) {
                      ar.AdvanceNumbering(c.nFirst);
                      ar.WriteObject(&a);
                      ar.WriteObject(&b);
                      ar.WriteObject(&a);
                  }),
                  expected)
            << c.nFirst;
        CArchive in(CArchive::load, expected);
        // The reader must skip the same numbers as the writer, or the tags would refer to the
        // wrong entries.
        in.AdvanceNumbering(c.nFirst);
        CObject* pA = in.ReadObject(RUNTIME_CLASS(CArcNode));
        CObject* pB = in.ReadObject(RUNTIME_CLASS(CArcNode));
        EXPECT_EQ(static_cast<CArcNode*>(pB)->m_nValue, 2);
        EXPECT_EQ(in.ReadObject(RUNTIME_CLASS(CArcNode)), pA);
        DeleteLoaded(in);
    }
}

TEST(CArchive, VersionableClassAcceptsAnySchemaAndTellsItsRecord) {
    // Versioned (schema 5 in the file) holding a node whose record is read at schema 1.
    const Bytes bytes = Cat({NewClass("CArcVersioned", 5), NewClass("CArcNode"), {0, 0, 0, 0, 0, 0},
                             {0x01, 0x80}, {0x00, 0x00}});   // a second versioned object, class 1
    CArchive in(CArchive::load, bytes);
    auto* p = static_cast<CArcVersioned*>(in.ReadObject(nullptr));
    EXPECT_EQ(p->m_nSchemaSeen, 5);
    EXPECT_EQ(p->m_nSchemaAfterNested, 5);
    ASSERT_NE(p->m_pNested, nullptr);
    EXPECT_TRUE(p->m_pNested->IsKindOf(RUNTIME_CLASS(CArcNode)));
    // The second object has only a class reference in front of it, with no schema. The 5 must come
    // from what the archive remembered when it first met the class.
    auto* q = static_cast<CArcVersioned*>(in.ReadObject(nullptr));
    EXPECT_EQ(q->m_nSchemaSeen, 5);
    // Outside of any record there is no schema to report.
    EXPECT_EQ(in.GetObjectSchema(), -1);
    DeleteLoaded(in);

    CArcVersioned v;
    EXPECT_EQ(Stored([&](CArchive& ar) { ar.WriteObject(&v); }), Cat({NewClass("CArcVersioned", 13), {0, 0}}));
}

TEST(CArchive, MalformedInputThrows) {
    const auto readNode = [](CArchive& ar) { ar.ReadObject(RUNTIME_CLASS(CArcNode)); };
    // The first read accepts any class, so that the intended fault is met by the second read,
    // which insists on a node.
    const auto readNodeTwice = [](CArchive& ar) {
        ar.ReadObject(nullptr);
        ar.ReadObject(RUNTIME_CLASS(CArcNode));
    };
    const auto readString = [](CArchive& ar) { std::string s; ar >> s; };
    const auto readList = [](CArchive& ar) {
        std::vector<CArcNode*> list;
        ar.ReadObjectList(list, RUNTIME_CLASS(CArcNode));
    };
    struct Case { const char* name; Bytes bytes; std::function<void(CArchive&)> read; };
    // Several cases lie just short of valid: the wide string promises 2 units but has 3 bytes
    // instead of 4, and the list of three references has bytes for two. The huge lengths must be
    // refused by comparing them with the bytes that remain.
    const Case cases[] = {
        {"unknown class", NewClass("CArcNope"), readNode},
        {"schema mismatch", Cat({NewClass("CArcNode", 2), {0, 0, 0, 0, 0, 0}}), readNode},
        {"wrong kind", NewClass("CArcOther"), readNode},
        {"back reference of wrong kind", Cat({NewClass("CArcOther"), {0x02, 0x00}}), readNodeTwice},
        {"object number points nowhere", {0x05, 0x00}, readNode},
        {"long object number points nowhere", {0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00}, readNode},
        {"object number points at a class", Cat({NewClass("CArcNode"), {0, 0, 0, 0, 0, 0}, {0x01, 0x00}}),
         readNodeTwice},
        {"class number points at an object", Cat({NewClass("CArcNode"), {0, 0, 0, 0, 0, 0}, {0x02, 0x80}}),
         readNodeTwice},
        {"class number 0", {0x00, 0x80}, readNode},
        {"class number points nowhere", {0x09, 0x80}, readNode},
        {"class name longer than the file", {0xFF, 0xFF, 0x01, 0x00, 0xFF, 0x00, 'C', 'A'}, readNode},
        {"string longer than the file", {0xFF, 0x2C, 0x01, 'a'}, readString},
        {"huge string length", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, readString},
        {"wide string longer than the file", {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42}, readString},
        {"huge list count", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00}, readList},
        {"list count beyond the references", {0x03, 0x00, 0x00, 0x00, 0x00, 0x00}, readList},
        {"empty", {}, readNode},
    };
    for (const Case& c : cases) {
        CArchive in(CArchive::load, c.bytes);
        EXPECT_THROW(c.read(in), CArchiveException) << c.name;
        // Objects created before the exception are still in the archive's list and would leak
        // without this.
        DeleteLoaded(in);
    }
}

TEST(CArchive, ErrorMessagesSayWhatIsWrong) {
    CArchive in(CArchive::load, NewClass("CArcNope"));
    try {
        in.ReadObject(nullptr);
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown class \"CArcNope\""), std::string::npos) << e.what();
    }
}

TEST(CArchive, TruncationAtEveryByteFailsCleanly) {
    CArcNode b;
    b.m_nValue = 3;
    CArcNode a;
    a.m_nValue = 4;
    a.m_pChild = &b;
    // Here b is written inside a and then again as a list entry, so the truncated data also covers
    // a back reference and a null.
    std::vector<CArcNode*> list = {&a, &b, nullptr};
    const Bytes full = Stored([&](CArchive& ar) {
        ar << uint32_t(0xFF060699) << std::string("caf\xC3\xA9") << std::string("\xCE\xA9") << 2.5;
        ar.WriteObjectList(list);
        ar.WriteFlag(true);
    });
    const auto readAll = [](CArchive& ar) {
        uint32_t magic;
        std::string s1, s2;
        double d;
        ar >> magic >> s1 >> s2 >> d;
        std::vector<CArcNode*> back;
        ar.ReadObjectList(back, RUNTIME_CLASS(CArcNode));
        ar.ReadFlag();
        return back;
    };
    // Each proper prefix is tried, from the empty one to the one lacking just the last byte. The
    // flag at the end is 4 bytes long, so even that last cut must be noticed.
    for (size_t n = 0; n < full.size(); n++) {
        CArchive in(CArchive::load, Bytes(full.begin(), full.begin() + n));
        EXPECT_THROW(readAll(in), CArchiveException) << n;
        DeleteLoaded(in);
    }
    CArchive in(CArchive::load, full);
    std::vector<CArcNode*> back = readAll(in);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0]->m_pChild, back[1]);
    EXPECT_EQ(back[2], nullptr);
    DeleteLoaded(in);
}

TEST(CArchive, RefusesNestingBeyondTheLimit) {
    for (int nDepth : {CArchive::kMaxNesting, CArchive::kMaxNesting + 1}) {
        // The vector gets its full size at once, since the nodes point at each other and growing
        // it would move them.
        std::vector<CArcNode> chain(nDepth);
        for (int i = 0; i + 1 < nDepth; i++) chain[i].m_pChild = &chain[i + 1];
        CArchive out(CArchive::store);
        if (nDepth > CArchive::kMaxNesting) {
            // Never written: the file could not be read back.
            EXPECT_THROW(out.WriteObject(&chain[0]), CArchiveException);
        } else {
            out.WriteObject(&chain[0]);
        }
        // After the refusal the buffer still holds the nodes written so far, ending with the value
        // of the last permitted one. The 8 bytes added below supply the missing child, so that the
        // reader's own limit is tested.
        Bytes bytes = out.GetBuffer();
        if (nDepth > CArchive::kMaxNesting) {
            // What another writer could produce: the last node as a known class, record 0, null.
            bytes.insert(bytes.end(), {0x01, 0x80, 0, 0, 0, 0, 0, 0});
        }
        CArchive in(CArchive::load, bytes);
        if (nDepth <= CArchive::kMaxNesting) {
            EXPECT_NO_THROW(in.ReadObject(RUNTIME_CLASS(CArcNode)));
        } else {
            EXPECT_THROW(in.ReadObject(RUNTIME_CLASS(CArcNode)), CArchiveException);
        }
        // The object beyond the limit is never created, so the refused chain leaves exactly
        // kMaxNesting objects behind.
        EXPECT_EQ(in.GetLoadedObjects().size(), size_t(std::min(nDepth, CArchive::kMaxNesting)));
        DeleteLoaded(in);
    }
}

TEST(CArchive, SeekRewindsAndRefusesTheEnd) {
    CArchive in(CArchive::load, {0x01, 0x02, 0x03, 0x04});
    uint32_t v;
    in >> v;
    in.Seek(0);
    uint16_t w;
    in >> w;
    // Reading 2 bytes after the rewind gives the first two again, low byte first. The archive
    // holds 4 bytes, so position 5 below lies outside it.
    EXPECT_EQ(w, 0x0201);
    EXPECT_EQ(in.GetPosition(), 2u);
    EXPECT_THROW(in.Seek(5), CArchiveException);
}

// Every byte of a small archive replaced by values that matter to the tags
// and prefixes: reading either succeeds or throws, and never reads outside
// the buffer (the sanitizers check).
TEST(CArchive, DamagedBytesNeverCrash) {
    CArcNode b;
    b.m_nValue = 3;
    CArcNode a;
    a.m_nValue = 4;
    a.m_pChild = &b;
    // Listing a twice puts back references into the data, so that damage can also redirect them to
    // other numbers.
    std::vector<CArcNode*> list = {&a, &b, &a};
    const Bytes full = Stored([&](CArchive& ar) {
        ar << std::string("x\xC3\xA9") << std::string("\xCE\xA9");
        ar.WriteObjectList(list);
        ar.WriteCount(2);
    });
    for (size_t i = 0; i < full.size(); i++) {
        for (uint8_t v : {0x00, 0x01, 0x02, 0x7F, 0x80, 0xFE, 0xFF}) {
            Bytes bytes = full;
            bytes[i] = v;
            CArchive in(CArchive::load, bytes);
            // Either outcome is accepted, but just this exception type is caught: an error of any
            // other kind still fails the test.
            try {
                std::string s1, s2;
                in >> s1 >> s2;
                std::vector<CArcNode*> back;
                in.ReadObjectList(back, RUNTIME_CLASS(CArcNode));
                in.ReadCount();
            } catch (const CArchiveException&) {
            }
            // Damaged references may form cycles or leave objects unreachable from the list that
            // was read, so deletion goes by the archive's own list.
            DeleteLoaded(in);
        }
    }
}
