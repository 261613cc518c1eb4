#pragma once
// Several archives exported at once, one after another, each into a folder
// of its own below the export folder, named after it: what became of each,
// and whether a problem of the export folder stopped them all.

#include "platform/Problem.h"
#include "platform/Work.h"
#include "ui/Texts.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qov {

class TextCodec;

// Exports `archives` below `target` (an existing folder). `starting(i)` is
// told as archive i is begun; `work(entries)` gives the work for an archive
// of that many entries; `anyway(i, problem)` is asked, before anything of
// archive i is written, whether to export it when what it declares is not
// to be believed or does not fit (OutputSizeProblem): when not, it is not
// exported, its failure that problem. A problem of one archive is its
// failure and the next goes on; one of the export folder (full, read-only)
// stops them all. WorkStopped when a stop is asked for.
TBatchExport ExportSeveral(const std::vector<std::string>& archives, const std::string& target, const TextCodec& codec,
                           const std::function<void(size_t i)>& starting,
                           const std::function<TWork(int64_t entries)>& work,
                           const std::function<bool(size_t i, const TProblem& problem)>& anyway);

}  // namespace qov
