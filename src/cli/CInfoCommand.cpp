/*
 * Describes a project as a JSON tree and prints either the tree or a summary drawn from it, so
 * both forms show the same data. The document is described first; the objects it mentions receive
 * labels and wait in the writer's list, and describing them can add more. Failures to read the
 * project end in Refuse, before anything is described. Pixel files that cannot be found are only
 * reported.
 */
#include "cli/CInfoCommand.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/CFileClash.h"
#include "cli/CJsonFieldWriter.h"
#include "cli/JsonText.h"
#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "project/CProjectFile.h"

namespace fs = std::filesystem;

namespace {
// One existing candidate is enough; an error while looking counts as not found.
bool PixelFileExists(const std::string& recorded, const std::string& projectDir) {
    std::error_code ec;
    for (const std::string& path : CFileClash::Candidates(recorded, projectDir))
        if (fs::exists(path, ec)) return true;
    return false;
}

// Reads the tree through const access, which adds no missing keys: every document field named here
// must have been written by Describe, under the same name and with a fitting type.
void PrintSummary(const std::string& path, const nlohmann::json& out) {
    const auto& d = out["document"];
    std::printf("%s: project file version %d\n", path.c_str(), out["m_nFileVersion"].get<int>());
    std::printf("  %zu imported, %zu working, %zu images in all\n", d["m_importedImages"].size(),
                d["m_workingImages"].size(), d["m_allImages"].size());
    std::printf("  focal length %.2f mm, film %d x %d mm, %s film plane, %s pixels\n",
                d["m_dFocalLength"].get<double>(), d["m_nFilmWidth"].get<int>(), d["m_nFilmHeight"].get<int>(),
                d["m_nFilmPlane"].get<int>() ? "curved" : "flat",
                d["m_bUse45BitPixels"].get<bool>() ? "45-bit" : "24-bit");
    // Labels are numbers given in order of first mention: list them so.
    std::vector<std::string> labels;
    for (const auto& item : out["objects"].items()) labels.push_back(item.key());
    // Shorter labels come first and equal lengths compare as text, which is number order: 2 comes
    // before 10, while plain text order would put 10 first.
    std::sort(labels.begin(), labels.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& label : labels) {
        const nlohmann::json& obj = out["objects"][label];
        std::string cls = obj["class"].get<std::string>();
        std::printf("  #%s %s", label.c_str(), cls.c_str());
        // Not every class writes these fields, so each is looked for before it is read.
        if (obj.contains("m_strName"))
            std::printf(" \"%s\" %lld x %lld", obj["m_strName"].get<std::string>().c_str(),
                        obj["m_nWidth"].get<long long>(), obj["m_nHeight"].get<long long>());
        // A reference to another object is held as that object's label, or as null.
        if (obj.contains("m_pSource") && !obj["m_pSource"].is_null())
            std::printf(" from #%s", obj["m_pSource"].get<std::string>().c_str());
        if (obj.contains("m_strPixelFile") && !obj["m_strPixelFile"].get<std::string>().empty())
            std::printf(" file %s", obj["m_strPixelFile"].get<std::string>().c_str());
        std::printf("\n");
    }
}
}  // namespace

void CInfoCommand::Register(CLI::App& app) {
    m_pSubcommand = app.add_subcommand("info", "Show the settings and the images of a project without computing anything");
    m_pSubcommand->add_option("project", m_strProject, "Project to inspect (.pan)")->required();
    m_pSubcommand->add_flag("--json", m_bJson, "Print one JSON object on stdout");
}

// With --json the refusal goes to stdout as an object too, so a script can parse the output of a
// failed run; the message reaches stderr in either mode.
int CInfoCommand::Refuse(const std::string& status, const std::string& message) const {
    if (m_bJson) std::cout << JsonText({{"status", status}, {"message", message}}) << "\n";
    Fail(message);
    return kExitFailed;
}

int CInfoCommand::Run(CTerminalHost&) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!CProjectFile::ReadFileBytes(m_strProject, bytes, reason))
        return Refuse("unreadable", m_strProject + ": " + reason);
    CPanoramaDoc doc;
    // Set before ReadBytes, so that it already holds while the project is loaded.
    doc.m_bInspecting = true;
    switch (CProjectFile::ReadBytes(doc, m_strProject, std::move(bytes), reason)) {
    case CProjectFile::ok: break;
    case CProjectFile::newer:
        return Refuse("newer-version",
                      m_strProject + "\nwas created with a newer version of Vistaloom.\nThis version cannot read it.");
    // Every result other than ok and newer counts as unreadable and is explained by the reason the
    // reader filled in.
    default: return Refuse("unreadable", m_strProject + ": " + reason);
    }

    nlohmann::json out = {{"status", "ok"}, {"m_nFileVersion", doc.m_nFileVersion}};
    CJsonFieldWriter writer;
    nlohmann::json& document = out["document"];
    document = nlohmann::json::object();
    writer.Start(&document);
    doc.Describe(writer);
    nlohmann::json& objects = out["objects"];
    objects = nlohmann::json::object();
    // Goes by index and asks for the size each time, because Describe can append to the list
    // during the loop. If the document mentions only one image and that image names a source, the
    // source is appended in round 0 and described in round 1.
    for (size_t i = 0; i < writer.m_pending.size(); i++) {
        const CObject* p = writer.m_pending[i];
        nlohmann::json& obj = objects[writer.m_labels[p]];
        // Assigned before Describe writes through the writer, since assigning afterwards would
        // replace the fields already there.
        obj = {{"class", p->GetRuntimeClass()->m_lpszClassName}};
        writer.Start(&obj);
        p->Describe(writer);
    }
    // A missing file is named on stderr but leaves the exit code at 0, because the description
    // needs no pixels.
    for (const CImage* p : doc.m_allImages)
        if (!p->m_strPixelFile.empty() && !PixelFileExists(p->m_strPixelFile, doc.m_strProjectDir))
            Fail(m_strProject + ": missing file " + p->m_strPixelFile);

    if (m_bJson) std::cout << JsonText(out, 1) << "\n";
    else PrintSummary(m_strProject, out);
    return kExitOk;
}
