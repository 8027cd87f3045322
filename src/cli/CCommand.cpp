/*
 * Sends failure messages to stderr, which keeps them out of stdout.
 */
#include "cli/CCommand.h"

#include <cstdio>

void CCommand::Fail(const std::string& text) { std::fprintf(stderr, "vistaloom-cli: %s\n", text.c_str()); }
