#pragma once
// The players' patcher: a Windows program of ours (the stub) with a patch
// appended, and after it a trailer that says where the patch is, so that
// the program finds what it carries:
//
//   the stub's bytes | the patch's bytes | trailer (32 bytes)
//   trailer: kCarriedPatchMagic (16 bytes), the patch's offset and size
//            (8 bytes each, little-endian)
//
// The trailer is believed only when the patch lies wholly between the
// stub's first bytes and the trailer itself, ending where it begins.

#include "archive/Patch.h"
#include "platform/Work.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qov {

inline constexpr char kCarriedPatchMagic[16] = {'Q', 'O', 'V', ' ', 'c', 'a', 'r', 'r',
                                                'i', 'e', 'd', ' ', 'p', 'a', 't', '1'};
inline constexpr int64_t kCarriedPatchTrailer = 32;

// Where the patch `program` carries is; nothing when it carries none (no
// trailer, or one that does not add up). Raises a PlatformError when the
// file cannot be read.
std::optional<TPatchSource> FindCarriedPatch(const std::string& program);

// The patch a file given as one stands for: the file itself when it begins
// as a patch or carries none (so that what is wrong with it is said of it),
// else the patch it carries. Raises a PlatformError when it cannot be read.
TPatchSource PatchSourceOf(const std::string& file);

// The stub's file name, and where `qov patch create --exe` finds it beside
// the program `program` (qov itself): in its folder (on Windows, where the
// installer puts it, and in a Windows build), else in ../lib/qov/ (a Linux
// install). Nothing when it is in neither.
inline constexpr char kPatcherStubName[] = "qov-patcher.exe";
std::optional<std::string> FindPatcherStub(const std::string& program);

// Writes `output`: the stub `stub` (without what it carries, when it is
// itself a patcher), the patch `patch` and the trailer, under a temporary
// name swapped in when whole. Raises a PlatformError when a file cannot be
// read or written; WorkStopped when asked.
void WritePatchProgram(const std::string& stub, const std::string& patch, const std::string& output,
                       const TWork& work);

// A patch written straight into a patcher at `output` made from `stub`:
// `make` writes the patch (CreatePatch, from an archive or a working
// folder) at the path it is given, a temporary name beside `output`, which
// is removed once the patcher is whole, or when anything fails. Returns
// what the patch holds; nothing, and nothing written, when `make` made none.
std::optional<TPatchSummary> CreatePatchProgram(
    const std::string& stub, const std::string& output,
    const std::function<std::optional<TPatchSummary>(const std::string& patch)>& make, const TWork& work);

}  // namespace qov
