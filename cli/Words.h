#pragma once
// The command's words for the problems the library reports by their codes:
// English, each written here once.

#include "archive/Analysis.h"
#include "archive/Conversion.h"
#include "archive/Export.h"
#include "archive/Patch.h"
#include "platform/PlatformError.h"
#include "platform/Problem.h"

#include <string>

namespace qov {

// One sentence for a problem, its paths as they are (the caller escapes
// what it prints).
std::string Words(const ProblemError& problem);
std::string Words(const TProblem& problem);
// Whether the words of a problem of `reason` name its Path themselves.
bool WordsNamePath(TReason reason);
// What a file was converted into: "DXT5 DDS, 256 x 256, 9 mipmap levels".
std::string Words(const TConversion& what);
// The trouble with a file, "cannot write file "PATH": REASON".
std::string Words(const PlatformError& error);
// Why an archive could not be analysed.
std::string Words(const AnalysisResult& result);
const char* Words(ArchiveDamage damage);
const char* Words(EntryDamage damage);
const char* Words(SkipReason reason);
// What more a skipped entry's report says; empty when nothing.
std::string Words(const TSkipDetail& detail);
std::string Words(const TNameRefusal& refusal);
// Why a patch is not believed; `name` the name it refused, when one.
std::string Words(TPatchDamage damage, const std::string& name);
// Why an entry of a patch was not applied: "is not in the archive".
const char* Words(TPatchConflict::TKind conflict);
// Why a matched pair of sound entries was not compared
// (TUncompared::Overlapping).
const char* OverlappingWords();
// The line that ends an extract's progress: "12 written, 1 not written, 3.4 s".
std::string ExtractSummaryWords(int64_t written, int64_t skipped, double seconds);

}  // namespace qov
