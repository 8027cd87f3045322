/*
 * Registers CTessalineDoc for serialization as a class derived from CPanoramaDoc, with schema 13.
 */
#include "project/CTessalineDoc.h"

IMPLEMENT_SERIAL(CTessalineDoc, CPanoramaDoc, 13, true)
