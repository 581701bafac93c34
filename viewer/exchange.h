// The document exchanged with a text file from the command line, without
// the screen: the export writes it in the dump's format or as the system's
// text, the import reads it by the load's rules, with the system's line
// ends and encoding as well, and stores it in the executable as the
// self-update does. "-" names the standard output or input.
#pragma once

#include <optional>
#include <string>

// Writes the document (of the executable EXENAME when one is given, else
// the viewer's own) to FILENAME and stops with exit code 0: in the
// dump's format, or with SYSTEMTEXT in the locale's encoding (each byte as
// the glyph the screen shows) with the system's line ends.
[[noreturn]] void EXPORTTEXT(const std::string& FILENAME, const std::optional<std::string>& EXENAME, bool SYSTEMTEXT);
// Reads FILENAME into the document and stores it in the executable (EXENAME
// when one is given, else the viewer's own); stops with exit code 0 when
// stored, 7 when the record is not found or cannot be written, the error
// number after a file error. Lines end at CR LF, CR or LF; in a UTF-8
// locale a text that is well-formed UTF-8 is decoded into code page 437.
[[noreturn]] void IMPORTTEXT(const std::string& FILENAME, const std::optional<std::string>& EXENAME);
