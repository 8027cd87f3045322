#pragma once
#include <string>
#include <utility>
#include <vector>

class CObject;

// Receives an object's fields by member name, for inspecting a project
// without its window (the command-line tool's "info"). References to other
// objects are passed as pointers; the writer gives them their labels.
class CFieldWriter {
public:
    virtual ~CFieldWriter() = default;

    virtual void Int(const char* name, long long value) = 0;
    virtual void Double(const char* name, double value) = 0;
    virtual void Bool(const char* name, bool value) = 0;
    virtual void String(const char* name, const std::string& value) = 0;
    virtual void Object(const char* name, const CObject* pObject) = 0;
    virtual void ObjectList(const char* name, const std::vector<const CObject*>& objects) = 0;
    virtual void Point(const char* name, double x, double y) = 0;
    virtual void Size(const char* name, long long cx, long long cy) = 0;
    virtual void Points(const char* name, const std::vector<std::pair<double, double>>& points) = 0;
    virtual void Bools(const char* name, const std::vector<bool>& values) = 0;
    // Rows of numbers (a kernel, a grid of displacement pairs).
    virtual void Rows(const char* name, const std::vector<std::vector<double>>& rows) = 0;
    // A record held inside the object (written in place, not referenced).
    virtual void BeginRecord(const char* name) = 0;
    virtual void EndRecord() = 0;

    template <class T>
    void List(const char* name, const std::vector<T*>& list) {
        ObjectList(name, std::vector<const CObject*>(list.begin(), list.end()));
    }
};
