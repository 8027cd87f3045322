#pragma once

namespace CLI { class App; class Option; }
class CImage;
class CPanoramaDoc;

// A photograph or pixel file that could not be read whole stands in light
// grey (in part or wholly). The tool does not pass such a picture off as its
// result: it stops before writing anything unless --accept-damaged is given.
class CDamagedInputs {
public:
    // Adds --accept-damaged to a subcommand.
    static CLI::Option* Register(CLI::App* pSubcommand, bool& bAccept);
    // Computes the whole of pImage as its writing will, so that every file
    // it needs has been read before anything is written.
    static void ComputeWhole(CImage* pImage);
    // Names on stderr every image of doc whose file could not be read whole.
    // True when the command may go on: none could not, or bAccept.
    static bool Check(const CPanoramaDoc& doc, bool bAccept);
};
