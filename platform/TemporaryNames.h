#pragma once
// The names files are written under before they are renamed into place
// (OutputFile, ReplacementFile): ".qovtmp-PID-N", so that one left by an
// interrupted run is known for what it is; and the name a file replaced is
// put aside under for a moment where the system cannot swap two names:
// ".qovtmp-PID-N.old", which a crash may leave as the only copy of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qov {

// True for the names OutputFile and ReplacementFile give their temporary
// files and the files they put aside, so that they are never taken for the
// user's own.
bool IsTemporaryName(std::string_view name);
// The number of the process that gave a temporary name (".qovtmp-PID-N"
// only: what was put aside is never thrown away); nothing for any other name.
std::optional<uint64_t> TemporaryNameProcess(std::string_view name);
// A temporary name no other in this process has had: ".qovtmp-PID-N".
std::string NextTemporaryName();
// A name to put a file aside under: ".qovtmp-PID-N.old".
std::string NextSetAsideName();

// Makes something under a fresh temporary name (or another from `next`):
// calls `create(name)` with new names while it answers that the name is
// taken (true), a hundred times at most; `create` keeps what it made, or
// the error it met.
template <class Create>
void CreateUnderFreshName(Create&& create, std::string (*next)() = NextTemporaryName)
{
    for (int attempt = 0; attempt < 100 && create(next()); ++attempt) {
    }
}

}  // namespace qov
