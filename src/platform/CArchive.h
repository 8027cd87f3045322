#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/CObject.h"

// The project-file archive: little-endian primitives, length-prefixed strings
// (Windows-1252 in the file, UTF-8 in memory; wide strings when a text cannot
// be held in Windows-1252), counts and the object graph with one numbering
// shared by classes and objects. Works on a memory buffer; the document reads
// a file into a buffer first and writes the buffer out when the archive is done.
// Every read checks the remaining bytes and throws CArchiveException on a
// short or malformed file.
class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    // Storing: bytes are appended to an internal buffer (see GetBuffer).
    explicit CArchive(Mode mode);
    // Loading: reads from a copy of the given bytes.
    CArchive(Mode mode, std::vector<uint8_t> bytes);

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }

    // The document being read or written (a CPanoramaDoc*), for records that need it.
    void* m_pDocument = nullptr;

    // Primitives.
    CArchive& operator<<(uint8_t v);
    CArchive& operator<<(uint16_t v);
    CArchive& operator<<(uint32_t v);
    CArchive& operator<<(int32_t v);
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const std::string& s);   // CString
    CArchive& operator<<(const char* s) { return *this << std::string(s); }
    CArchive& operator<<(bool b) { WriteFlag(b); return *this; }   // 4-byte 0/1
    CArchive& operator>>(uint8_t& v);
    CArchive& operator>>(uint16_t& v);
    CArchive& operator>>(uint32_t& v);
    CArchive& operator>>(int32_t& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(std::string& s);
    CArchive& operator>>(bool& b) { b = ReadFlag(); return *this; }

    // BOOL and one-byte flags travel as 4-byte 0/1; non-zero reads as true.
    void WriteFlag(bool b);
    bool ReadFlag();

    void WriteCount(uint32_t n);
    // Refuses a count of elements of at least nMinElementBytes each that the
    // bytes that remain could not hold (before anyone allocates for it).
    uint32_t ReadCount(size_t nMinElementBytes = 1);

    // Object references.
    void WriteObject(const CObject* pObj);
    // Reads a reference; pRequired (may be null) is the class the object must
    // be derived from. Throws on a wrong kind, unknown class or bad number.
    CObject* ReadObject(const CRuntimeClass* pRequired);

    // Lists of objects: count, then one reference per element.
    template <class T>
    void WriteObjectList(const std::vector<T*>& list) {
        WriteCount(static_cast<uint32_t>(list.size()));
        for (const T* p : list) WriteObject(p);
    }
    template <class T>
    void ReadObjectList(std::vector<T*>& list, const CRuntimeClass* pRequired) {
        uint32_t n = ReadCount(2);   // every reference takes at least a WORD
        list.reserve(list.size() + n);
        for (uint32_t i = 0; i < n; i++) list.push_back(static_cast<T*>(ReadObject(pRequired)));
    }

    // Schema of the class whose record is being read, as found in the file
    // (versionable classes accept any); -1 outside a record read by ReadObject.
    int GetObjectSchema() const { return m_nObjectSchema; }

    // Raw access.
    void Write(const void* p, size_t n);
    void Read(void* p, size_t n);      // throws when fewer than n bytes remain
    size_t GetPosition() const { return m_nPos; }
    void Seek(size_t pos);       // throws beyond the end
    size_t Remaining() const;    // loading: bytes left to read
    const std::vector<uint8_t>& GetBuffer() const { return m_buffer; }

    // Objects created while loading, in creation order (for clean-up after a
    // failure). Each was entered in the load table before its record was read,
    // so after a failure some records are partly read; and an object may hold
    // others of this list (an image its thumbnail): whoever cleans up must
    // delete every object exactly once.
    const std::vector<CObject*>& GetLoadedObjects() const { return m_loadedObjects; }

    // Deepest nesting of object records (a record that writes a new object
    // inside its own record nests one level deeper). Loading refuses deeper
    // files, which could otherwise exhaust the stack; storing refuses to write
    // a file that could not be read back.
    static constexpr int kMaxNesting = 500;

    // Test hook: makes the next class or object number n (>= the current
    // one), as if n - current numbers had been given out; when loading, the
    // skipped numbers point nowhere.
    void AdvanceNumbering(uint32_t n);

private:
    void WriteClass(const CRuntimeClass* pClass);
    uint32_t ReadStringLength(bool& bWide);
    CObject* ReadNewObject(uint16_t wTag, uint32_t nTag, const CRuntimeClass* pRequired);
    const CRuntimeClass* ReadClassDefinition(int& nSchema);
    uint32_t TakeNumber();

    Mode m_mode;
    std::vector<uint8_t> m_buffer;
    size_t m_nPos = 0;
    int m_nObjectSchema = -1;
    uint32_t m_nNextNumber = 1;
    // Storing: numbers given to objects and classes.
    std::map<const void*, uint32_t> m_storeMap;
    // Loading: number -> object or class (index 0 unused).
    struct LoadEntry { CObject* pObject; const CRuntimeClass* pClass; int nSchema; };
    std::vector<LoadEntry> m_loadTable;
    std::vector<CObject*> m_loadedObjects;
    int m_nNesting = 0;
};
