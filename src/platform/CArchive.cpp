/*
 * Reads and writes a little-endian byte stream held in memory: primitives, texts, counts and whole
 * object graphs. Everything passes through one position in one buffer. Classes and objects draw
 * numbers from a single sequence, and later occurrences are stored as those numbers. Loading must
 * therefore take numbers in exactly the order storing did, with the load table's index equal to
 * the number. Malformed input ends in a CArchiveException, mostly naming the byte position.
 */
#include "platform/CArchive.h"

#include <bit>
#include <cstring>

#include "platform/CArchiveException.h"
#include "platform/CTextCodec.h"

namespace {
// Tags of the object-reference encoding.
constexpr uint16_t kNullTag = 0x0000;
constexpr uint16_t kBigObjectTag = 0x7FFF;   // a DWORD with the full tag follows
constexpr uint16_t kClassTag = 0x8000;       // top bit of a WORD tag: a class
constexpr uint16_t kNewClassTag = 0xFFFF;    // a class definition follows
constexpr uint32_t kBigClassTag = 0x80000000;
// Stands where a WORD length would, which is why WORD lengths end at 0xFFFD.
constexpr uint16_t kWideStringTag = 0xFFFE;

std::string Describe(const char* what, size_t pos) {
    return std::string(what) + " at byte " + std::to_string(pos);
}
}  // namespace

// Slot 0 is a placeholder, since number 0 means null; real entries start at index 1.
CArchive::CArchive(Mode mode) : m_mode(mode) { m_loadTable.push_back({nullptr, nullptr, -1}); }

CArchive::CArchive(Mode mode, std::vector<uint8_t> bytes) : m_mode(mode), m_buffer(std::move(bytes)) {
    m_loadTable.push_back({nullptr, nullptr, -1});
    // Storing continues behind the given bytes instead of overwriting them.
    if (m_mode == store) m_nPos = m_buffer.size();
}

// ---- raw access

void CArchive::Write(const void* p, size_t n) {
    if (n == 0) return;
    // Grows only when the write passes the end; after a Seek backwards, existing bytes are
    // overwritten in place.
    if (m_nPos + n > m_buffer.size()) m_buffer.resize(m_nPos + n);
    std::memcpy(m_buffer.data() + m_nPos, p, n);
    m_nPos += n;
}

void CArchive::Read(void* p, size_t n) {
    // Checked before copying, so a failed read leaves both p and the position unchanged.
    if (n > Remaining())
        throw CArchiveException(Describe("The file ends unexpectedly", m_nPos));
    if (n) std::memcpy(p, m_buffer.data() + m_nPos, n);
    m_nPos += n;
}

void CArchive::Seek(size_t pos) {
    // The end itself is a valid position, where the next Write appends.
    if (pos > m_buffer.size()) throw CArchiveException(Describe("Seek beyond the end of the file", pos));
    m_nPos = pos;
}

// Cannot wrap below zero, because no operation here leaves the position beyond the buffer's end.
size_t CArchive::Remaining() const { return m_buffer.size() - m_nPos; }

// ---- primitives (little-endian whatever the host)

namespace {
template <class T>
void PutLE(CArchive& ar, T v) {
    uint8_t b[sizeof(T)];
    // Lowest byte first: 0x1234 becomes 34 12.
    for (size_t i = 0; i < sizeof(T); i++) b[i] = static_cast<uint8_t>(v >> (8 * i));
    ar.Write(b, sizeof(T));
}
template <class T>
T GetLE(CArchive& ar) {
    uint8_t b[sizeof(T)];
    ar.Read(b, sizeof(T));
    T v = 0;
    // Each byte is widened to T before the shift; as an int it could not be shifted by the 32 bits
    // and more that a 64-bit value needs.
    for (size_t i = 0; i < sizeof(T); i++) v |= static_cast<T>(static_cast<T>(b[i]) << (8 * i));
    return v;
}
}  // namespace

CArchive& CArchive::operator<<(uint8_t v) { PutLE(*this, v); return *this; }
CArchive& CArchive::operator<<(uint16_t v) { PutLE(*this, v); return *this; }
CArchive& CArchive::operator<<(uint32_t v) { PutLE(*this, v); return *this; }
CArchive& CArchive::operator<<(int32_t v) { PutLE(*this, static_cast<uint32_t>(v)); return *this; }
// Floating-point values travel as their bit patterns, so no rounding takes place.
CArchive& CArchive::operator<<(float v) { PutLE(*this, std::bit_cast<uint32_t>(v)); return *this; }
CArchive& CArchive::operator<<(double v) { PutLE(*this, std::bit_cast<uint64_t>(v)); return *this; }

CArchive& CArchive::operator>>(uint8_t& v) { v = GetLE<uint8_t>(*this); return *this; }
CArchive& CArchive::operator>>(uint16_t& v) { v = GetLE<uint16_t>(*this); return *this; }
CArchive& CArchive::operator>>(uint32_t& v) { v = GetLE<uint32_t>(*this); return *this; }
CArchive& CArchive::operator>>(int32_t& v) { v = static_cast<int32_t>(GetLE<uint32_t>(*this)); return *this; }
CArchive& CArchive::operator>>(float& v) { v = std::bit_cast<float>(GetLE<uint32_t>(*this)); return *this; }
CArchive& CArchive::operator>>(double& v) { v = std::bit_cast<double>(GetLE<uint64_t>(*this)); return *this; }

// A flag takes four bytes; ReadFlag accepts any non-zero value as true.
void CArchive::WriteFlag(bool b) { *this << static_cast<uint32_t>(b ? 1 : 0); }

bool CArchive::ReadFlag() { return GetLE<uint32_t>(*this) != 0; }

// ---- strings

namespace {
// Byte below 255; else 0xFF + WORD below 0xFFFE; else 0xFF 0xFFFF + DWORD.
void WriteLength(CArchive& ar, uint32_t n) {
    if (n < 0xFF) {
        ar << static_cast<uint8_t>(n);
    } else if (n < 0xFFFE) {
        // Example: 300 is written as FF 2C 01.
        ar << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(n);
    } else {
        ar << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF) << n;
    }
}
}  // namespace

// Text that Windows-1252 cannot hold is written in the wide form, which every
// reader of these files understands, rather than losing characters.
CArchive& CArchive::operator<<(const std::string& s) {
    std::string narrow;
    if (CTextCodec::Utf8ToWindows1252(s, narrow)) {
        WriteLength(*this, static_cast<uint32_t>(narrow.size()));
        Write(narrow.data(), narrow.size());
        return *this;
    }
    // The length counts UTF-16 units, so a character outside the basic plane counts as two. A wide
    // text of three units starts with FF FE FF 03.
    std::u16string wide = CTextCodec::Utf8ToUtf16(s);
    *this << static_cast<uint8_t>(0xFF) << kWideStringTag;
    WriteLength(*this, static_cast<uint32_t>(wide.size()));
    for (char16_t c : wide) *this << static_cast<uint16_t>(c);
    return *this;
}

// The length in characters; bWide tells that each character takes 2 bytes.
uint32_t CArchive::ReadStringLength(bool& bWide) {
    bWide = false;
    uint8_t b;
    uint16_t w;
    *this >> b;
    if (b < 0xFF) return b;
    *this >> w;
    // After the wide marker the length starts over, in the same byte, WORD or DWORD form.
    if (w == kWideStringTag) {
        bWide = true;
        *this >> b;
        if (b < 0xFF) return b;
        *this >> w;
    }
    // Values from here up are escapes, with the real length in the DWORD that follows.
    if (w < kWideStringTag) return w;
    uint32_t n;
    *this >> n;
    return n;
}

CArchive& CArchive::operator>>(std::string& s) {
    size_t nStart = m_nPos;
    bool bWide;
    uint32_t n = ReadStringLength(bWide);
    // Widened before doubling: in 32 bits a length of 0x80000000 would double to 0 and pass the
    // check below.
    size_t nBytes = bWide ? size_t(n) * 2 : n;
    // Tested before any string is built, so a corrupt length cannot trigger a huge allocation.
    if (nBytes > Remaining())
        throw CArchiveException(Describe("A text is longer than the rest of the file", nStart));
    if (!bWide) {
        std::string narrow(reinterpret_cast<const char*>(m_buffer.data() + m_nPos), n);
        m_nPos += n;
        s = CTextCodec::Windows1252ToUtf8(narrow);
    } else {
        std::u16string wide(n, u'\0');
        for (uint32_t i = 0; i < n; i++) wide[i] = GetLE<uint16_t>(*this);
        s = CTextCodec::Utf16LeToUtf8(wide);
    }
    return *this;
}

// ---- counts

void CArchive::WriteCount(uint32_t n) {
    // 65535 itself needs the long form, since as a WORD it announces the DWORD.
    if (n < 0xFFFF) {
        *this << static_cast<uint16_t>(n);
    } else {
        *this << static_cast<uint16_t>(0xFFFF) << n;
    }
}

// nMinElementBytes is the least space one element takes in the file. With 100 bytes left and 8 per
// element, counts up to 12 pass, so a caller can size its containers by the result.
uint32_t CArchive::ReadCount(size_t nMinElementBytes) {
    size_t nStart = m_nPos;
    uint16_t w;
    *this >> w;
    uint32_t n = w;
    if (w == 0xFFFF) *this >> n;
    if (nMinElementBytes == 0) nMinElementBytes = 1;
    // Dividing the remainder avoids the overflow that multiplying the count could cause.
    if (n > Remaining() / nMinElementBytes)
        throw CArchiveException(Describe("A count is larger than the rest of the file can hold", nStart));
    return n;
}

// ---- object references

uint32_t CArchive::TakeNumber() {
    if (m_nNextNumber == kBigClassTag)   // would collide with the class bit
        throw CArchiveException("Too many objects in the file");
    return m_nNextNumber++;
}

// Skips numbers up to n, and does nothing if numbering is already there. When loading, each
// skipped number gets an empty slot to keep index and number equal; a reference to such a slot is
// rejected.
void CArchive::AdvanceNumbering(uint32_t n) {
    while (m_nNextNumber < n) {
        if (IsLoading()) m_loadTable.push_back({nullptr, nullptr, -1});
        m_nNextNumber++;
    }
}

// The first use writes the schema and name and takes a number; later uses write only that number
// with the class bit set.
void CArchive::WriteClass(const CRuntimeClass* pClass) {
    auto it = m_storeMap.find(pClass);
    if (it != m_storeMap.end()) {
        uint32_t c = it->second;
        // Class 5 is written as 0x8005. 0x7FFF must take the long form, because with the class bit
        // it would read as kNewClassTag.
        if (c < kBigObjectTag) {
            *this << static_cast<uint16_t>(kClassTag | c);
        } else {
            *this << kBigObjectTag << (kBigClassTag | c);
        }
        return;
    }
    const std::string name = pClass->m_lpszClassName;
    *this << kNewClassTag << static_cast<uint16_t>(pClass->m_nSchema)
          << static_cast<uint16_t>(name.size());
    Write(name.data(), name.size());
    m_storeMap[pClass] = TakeNumber();
}

void CArchive::WriteObject(const CObject* pObj) {
    if (!pObj) {
        *this << kNullTag;
        return;
    }
    // Objects are recognized by address, so one must stay alive until storing ends; another object
    // reusing its address would be written as a reference to it.
    auto it = m_storeMap.find(pObj);
    if (it != m_storeMap.end()) {
        uint32_t n = it->second;
        if (n < kBigObjectTag) {
            *this << static_cast<uint16_t>(n);
        } else {
            *this << kBigObjectTag << n;
        }
        return;
    }
    const CRuntimeClass* pClass = pObj->GetRuntimeClass();
    if (!pClass->m_pfnCreateObject)   // could never be read back
        throw CArchiveException(std::string("Class ") + pClass->m_lpszClassName + " cannot be stored");
    // Serialize recurses through WriteObject for contained objects, so depth is limited to protect
    // the stack. Loading applies the same limit.
    if (m_nNesting >= kMaxNesting)
        throw CArchiveException("Objects are nested too deeply to be stored");
    WriteClass(pClass);
    // Numbered before its record so that references to it from inside the
    // record come out as back references.
    m_storeMap[pObj] = TakeNumber();
    m_nNesting++;
    try {
        // Serialize serves both directions and so is not const.
        const_cast<CObject*>(pObj)->Serialize(*this);
    } catch (...) {
        m_nNesting--;
        throw;
    }
    m_nNesting--;
}

// Expects the new-class tag to be consumed already. The caller enters the class in the table.
const CRuntimeClass* CArchive::ReadClassDefinition(int& nSchema) {
    size_t nStart = m_nPos;
    uint16_t wSchema, wLength;
    *this >> wSchema >> wLength;
    if (wLength > Remaining())
        throw CArchiveException(Describe("A class name is longer than the rest of the file", nStart));
    std::string name(reinterpret_cast<const char*>(m_buffer.data() + m_nPos), wLength);
    m_nPos += wLength;
    const CRuntimeClass* pClass = CRuntimeClass::FromName(name);
    if (!pClass || !pClass->m_pfnCreateObject)
        throw CArchiveException(Describe(("Unknown class \"" + CTextCodec::Windows1252ToUtf8(name) + "\"").c_str(), nStart));
    // The file holds only 16 bits of the schema, so the comparison uses 16 bits too. Versionable
    // classes accept any schema and can tell versions apart by the one handed back.
    if (!pClass->m_bVersionable && wSchema != static_cast<uint16_t>(pClass->m_nSchema))
        throw CArchiveException(Describe(("Class " + name + " has schema " + std::to_string(wSchema) +
                                          ", expected " + std::to_string(pClass->m_nSchema)).c_str(),
                                         nStart));
    nSchema = wSchema;
    return pClass;
}

CObject* CArchive::ReadNewObject(uint16_t wTag, uint32_t nTag, const CRuntimeClass* pRequired) {
    size_t nStart = m_nPos;
    const CRuntimeClass* pClass;
    int nSchema;
    if (wTag == kNewClassTag) {
        pClass = ReadClassDefinition(nSchema);
        // Taking a number and adding a table entry belong together. The class comes before its
        // object, as in WriteObject.
        TakeNumber();
        m_loadTable.push_back({nullptr, pClass, nSchema});
    } else {
        uint32_t c = nTag & ~kBigClassTag;
        // Slots of objects and skipped numbers have no class pointer and are refused like numbers
        // out of range.
        if (c == 0 || c >= m_loadTable.size() || !m_loadTable[c].pClass)
            throw CArchiveException(Describe(("Class number " + std::to_string(c) + " is not a class").c_str(), nStart));
        pClass = m_loadTable[c].pClass;
        nSchema = m_loadTable[c].nSchema;
    }
    // Checked before creation, so an object of the wrong class is never constructed.
    if (pRequired && !pClass->IsDerivedFrom(pRequired))
        throw CArchiveException(Describe((std::string("An object of class ") + pClass->m_lpszClassName +
                                          " where a " + pRequired->m_lpszClassName + " is expected").c_str(),
                                         nStart));
    if (m_nNesting >= kMaxNesting)
        throw CArchiveException(Describe("Objects are nested too deeply", nStart));

    CObject* pObj = pClass->CreateObject();
    // Recorded before Serialize runs, so the archive still knows the object if reading its record
    // throws.
    m_loadedObjects.push_back(pObj);
    // Entered before its record is read: the record may refer back to it.
    TakeNumber();
    m_loadTable.push_back({pObj, nullptr, -1});

    // Contained objects set their own schema while they load; restoring it lets the rest of the
    // outer record be read under the right one.
    int nOuterSchema = m_nObjectSchema;
    m_nObjectSchema = nSchema;
    m_nNesting++;
    try {
        pObj->Serialize(*this);
    } catch (...) {
        m_nNesting--;
        m_nObjectSchema = nOuterSchema;
        throw;
    }
    m_nNesting--;
    m_nObjectSchema = nOuterSchema;
    return pObj;
}

// Returns null for a stored null. A back reference inside a cycle can yield an object whose
// Serialize is still running, so only its address should be relied on then.
CObject* CArchive::ReadObject(const CRuntimeClass* pRequired) {
    size_t nStart = m_nPos;
    uint16_t wTag;
    *this >> wTag;
    uint32_t nTag;
    if (wTag == kBigObjectTag) {
        *this >> nTag;
    } else {
        // Moves the class bit from bit 15 to bit 31, giving short and long tags one form: 0x8005
        // becomes 0x80000005, while 0x0005 stays 5.
        nTag = (static_cast<uint32_t>(wTag & kClassTag) << 16) | (wTag & ~kClassTag);
    }
    if (nTag & kBigClassTag) return ReadNewObject(wTag, nTag, pRequired);

    if (nTag == 0) return nullptr;
    // A number belonging to a class has no object pointer and is refused as well.
    if (nTag >= m_loadTable.size() || !m_loadTable[nTag].pObject)
        throw CArchiveException(Describe(("Object number " + std::to_string(nTag) + " refers to no object").c_str(), nStart));
    CObject* pObj = m_loadTable[nTag].pObject;
    // The same object may be referenced from places that require different classes, so each
    // reference is checked again.
    if (pRequired && !pObj->IsKindOf(pRequired))
        throw CArchiveException(Describe((std::string("An object of class ") + pObj->GetRuntimeClass()->m_lpszClassName +
                                          " where a " + pRequired->m_lpszClassName + " is expected").c_str(),
                                         nStart));
    return pObj;
}
