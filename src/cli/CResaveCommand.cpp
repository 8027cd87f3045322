/*
 * Loads a project into a document and saves that document under a second name, ending with the
 * failure status at the first step that fails. The input must exist already at parsing; the output
 * need not.
 */
#include "cli/CResaveCommand.h"

#include <CLI/CLI.hpp>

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
    if (!doc.SaveAs(m_strOutput)) {
        Fail("cannot save " + m_strOutput);
        return kExitFailed;
    }
    return kExitOk;
}
