#pragma once
// The names files are written under before they are renamed into place
// (OutputFile, ReplacementFile): ".qovtmp-PID-N", so that one left by an
// interrupted run is known for what it is.

#include <string>
#include <string_view>

namespace qov {

// True for the names OutputFile and ReplacementFile give their temporary
// files, so that they are never taken for the user's own.
bool IsTemporaryName(std::string_view name);
// A temporary name no other in this process has had: ".qovtmp-PID-N".
std::string NextTemporaryName();

// Makes something under a fresh temporary name: calls `create(name)` with
// new names while it answers that the name is taken (true), a hundred
// times at most; `create` keeps what it made, or the error it met.
template <class Create>
void CreateUnderFreshName(Create&& create)
{
    for (int attempt = 0; attempt < 100 && create(NextTemporaryName()); ++attempt) {
    }
}

}  // namespace qov
