/*
 * Loads the input project and writes it through the document's own SaveAs, after refusing an
 * output that would replace one of the files the project uses. A clash is a usage error, while a
 * failed load or save is a plain failure.
 */
#include "cli/CResaveCommand.h"

#include <CLI/CLI.hpp>

#include "cli/CFileClash.h"
#include "cli/CInterruptGuard.h"
#include "cli/CProjectLoader.h"
#include "project/CPanoramaDoc.h"

void CResaveCommand::Register(CLI::App& app) {
    m_pSubcommand = app.add_subcommand("resave", "Open a project and save it again in the current format");
    m_pSubcommand->add_option("input", m_strInput, "Project to open (.pan)")->required()->check(CLI::ExistingFile);
    m_pSubcommand->add_option("output", m_strOutput, "Project file to write (.pan)")->required();
}

int CResaveCommand::Run(CTerminalHost&) {
    CPanoramaDoc doc;
    if (!CProjectLoader::Open(doc, m_strInput)) return kExitFailed;
    // Saving over the project itself is an ordinary save; over one of its
    // photographs or pixel files it would lose them.
    CFileClash files;
    files.AddProjectFiles(doc);
    files.AddOutput(m_strOutput, m_strOutput);
    if (std::string clash = files.Find(); !clash.empty()) {
        Fail(clash);
        return kExitUsage;
    }
    // The last point where an interrupt cancels: once SaveAs has begun, its result alone decides
    // the status.
    if (CInterruptGuard::WasInterrupted()) return kExitCancelled;
    if (!doc.SaveAs(m_strOutput)) {
        Fail("cannot save " + m_strOutput);
        return kExitFailed;
    }
    return kExitOk;
}
