// The document exchanged with a text file from the command line, without
// the screen: the export writes it in the dump's format, the import reads
// it by the load's rules and stores it in the executable as the
// self-update does. "-" names the standard output or input.
#pragma once

#include <string>

// Writes the document (of the executable EXENAME when it is not empty,
// else the viewer's own) to FILENAME and stops with exit code 0.
[[noreturn]] void EXPORTTEXT(const std::string& FILENAME, const std::string& EXENAME);
// Reads FILENAME into the document and stores it in the executable (EXENAME
// when it is not empty, else the viewer's own); stops with exit code 0 when
// stored, 7 when the record is not found or cannot be written, the error
// number after a file error.
[[noreturn]] void IMPORTTEXT(const std::string& FILENAME, const std::string& EXENAME);
