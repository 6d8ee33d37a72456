#pragma once
// The file names of `sbase FILE export DIR`: one per category, its name with ".csv", made safe
// on Linux and Windows alike.
#include <string>
#include <vector>

// For each category name in order: the name as UTF-8 (app/cell_text.h), cut to 200 bytes
// (where a character begins); each of < > : " / \ | ? * and every control character replaced
// by "_", and so is each dot or blank at its end; an empty name is "_"; a reserved device name
// of Windows (CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM and LPT with ¹ ² ³, CONIN$, CONOUT$, in
// any case, also before an extension) gets "_" after it; then ".csv". A name that equals one
// before it, ignoring letter case (app/name_case.h), gets "_2" (or "_3", ...) before ".csv".
std::vector<std::string> ExportFileNames(const std::vector<std::string>& categoryNames);
