#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/CFieldWriter.h"

// Collects an object's fields as JSON; referenced objects get labels (in
// order of first mention) and are queued so that the whole graph is listed.
class CJsonFieldWriter : public CFieldWriter {
public:
    // Fields of one object (or of the document) go into target.
    void Start(nlohmann::json* pTarget) { m_stack.assign(1, pTarget); }

    void Int(const char* name, long long value) override { Put(name, value); }
    void Double(const char* name, double value) override { Put(name, value); }
    void Bool(const char* name, bool value) override { Put(name, value); }
    void String(const char* name, const std::string& value) override { Put(name, value); }
    void Object(const char* name, const CObject* pObject) override;
    void ObjectList(const char* name, const std::vector<const CObject*>& objects) override;
    void Point(const char* name, double x, double y) override { Put(name, {{"x", x}, {"y", y}}); }
    void Size(const char* name, long long cx, long long cy) override { Put(name, {{"cx", cx}, {"cy", cy}}); }
    void Bools(const char* name, const std::vector<bool>& values) override;
    void Points(const char* name, const std::vector<std::pair<double, double>>& points) override;
    void Rows(const char* name, const std::vector<std::vector<double>>& rows) override;
    void BeginRecord(const char* name) override;
    void EndRecord() override { m_stack.pop_back(); }

    // The label of an object (null -> JSON null), giving it one when new.
    nlohmann::json Label(const CObject* pObject);
    // Objects labelled but not yet described, in order.
    std::vector<const CObject*> m_pending;
    std::map<const CObject*, std::string> m_labels;

private:
    void Put(const char* name, nlohmann::json value) { (*m_stack.back())[name] = std::move(value); }
    std::vector<nlohmann::json*> m_stack;
};
