#pragma once
// A patch made from an archive to a working folder made from it
// (content/WorkingFolder): the folder read by the working folder's rule,
// its edited entries made into their formats, and the patch written by
// archive/Patch from what it makes of each entry.

#include "archive/Patch.h"

#include <functional>
#include <optional>
#include <string>

namespace qov {

class TPackPlan;
class TextCodec;
struct TArchiveState;

// Reads `folder` against `original` (analysed; names in `codec`) and writes
// the patch to `output`: M for an entry edited in either form, A for a file
// that is an entry of its own, D for an entry whose files are all missing,
// as `qov diff ARCHIVE FOLDER` lists them. `review` is shown the folder's
// plan before anything is written (its problems, its files left out); it
// returns false to write nothing (nothing is returned then). Without it, a
// refusal (both forms of an entry edited, a conversion refused, a name the
// archive cannot hold) raises its ProblemError. Raises as CreatePatch does,
// and a PlatformError when the folder cannot be read.
std::optional<TPatchSummary> CreatePatchFromFolder(const TArchiveState& original, const std::string& folder,
                                                   const std::string& output, const TextCodec& codec,
                                                   const std::function<bool(const TPackPlan&)>& review,
                                                   const TWork& work);

}  // namespace qov
