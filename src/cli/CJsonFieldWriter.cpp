/*
 * Builds JSON from field callbacks, writing into the object on top of a stack of targets. Start
 * sets the bottom target, BeginRecord pushes a nested object and EndRecord pops it. A reference to
 * another object is stored as a label, and its first mention also queues that object.
 */
#include "cli/CJsonFieldWriter.h"

nlohmann::json CJsonFieldWriter::Label(const CObject* p) {
    if (!p) return nullptr;
    auto it = m_labels.find(p);
    if (it != m_labels.end()) return it->second;
    // The size is read before the insert, so labels run "1", "2", "3" without gaps.
    std::string label = std::to_string(m_labels.size() + 1);
    m_labels[p] = label;
    m_pending.push_back(p);
    return label;
}

void CJsonFieldWriter::Object(const char* name, const CObject* p) { Put(name, Label(p)); }

void CJsonFieldWriter::ObjectList(const char* name, const std::vector<const CObject*>& objects) {
    nlohmann::json list = nlohmann::json::array();
    for (const CObject* p : objects) list.push_back(Label(p));
    Put(name, std::move(list));
}

void CJsonFieldWriter::Bools(const char* name, const std::vector<bool>& values) {
    nlohmann::json list = nlohmann::json::array();
    for (bool b : values) list.push_back(b);
    Put(name, std::move(list));
}

void CJsonFieldWriter::Rows(const char* name, const std::vector<std::vector<double>>& rows) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : rows) list.push_back(r);
    Put(name, std::move(list));
}

void CJsonFieldWriter::BeginRecord(const char* name) {
    nlohmann::json& target = (*m_stack.back())[name];
    target = nlohmann::json::object();
    // The pointer leads into the parent object, so this field must not be removed before
    // EndRecord.
    m_stack.push_back(&target);
}

void CJsonFieldWriter::Points(const char* name, const std::vector<std::pair<double, double>>& points) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [x, y] : points) list.push_back({{"x", x}, {"y", y}});
    Put(name, std::move(list));
}
