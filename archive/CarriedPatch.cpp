#include "archive/CarriedPatch.h"

#include "platform/Directories.h"
#include "platform/FileStream.h"
#include "platform/OutputTree.h"
#include "platform/Paths.h"
#include "platform/TemporaryNames.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qov {
namespace {

void PutLittleEndian(unsigned char* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t LittleEndian(const unsigned char* in)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | in[i];
    return value;
}

// Copies `count` bytes of `from`, from `offset` on, to the end of `to`, a
// block at a time. A file shorter than it was a moment ago is an error.
void Copy(FileStream& from, int64_t offset, int64_t count, FileStream& to, const TWork& work)
{
    std::vector<unsigned char> block(size_t(1) << 20);
    while (count > 0) {
        work.CheckStop();
        const size_t want = size_t(std::min<int64_t>(count, int64_t(block.size())));
        const size_t got = from.ReadAt(offset, block.data(), want);
        if (got != want)
            throw FileReadError(FileOperation::Read, from.Path(), ErrorKind::ChangedWhileRead);
        to.Write(block.data(), got);
        offset += int64_t(got);
        count -= int64_t(got);
        work.Breathe();
    }
}

}  // namespace

std::optional<TPatchSource> FindCarriedPatch(const std::string& program)
{
    FileStream file(program, FileMode::OpenRead);
    const int64_t size = file.Size();
    if (size < kCarriedPatchTrailer)
        return std::nullopt;
    unsigned char trailer[kCarriedPatchTrailer];
    if (file.ReadAt(size - kCarriedPatchTrailer, trailer, sizeof trailer) != sizeof trailer)
        return std::nullopt;
    if (std::memcmp(trailer, kCarriedPatchMagic, sizeof kCarriedPatchMagic) != 0)
        return std::nullopt;
    const uint64_t offset = LittleEndian(trailer + 16);
    const uint64_t length = LittleEndian(trailer + 24);
    // After some of the stub, and ending where the trailer begins; the sums
    // are taken only once each part is known to fit.
    const uint64_t end = uint64_t(size - kCarriedPatchTrailer);
    if (offset == 0 || offset > end || length != end - offset || length == 0)
        return std::nullopt;
    return TPatchSource{program, int64_t(offset), int64_t(length)};
}

TPatchSource PatchSourceOf(const std::string& file)
{
    if (BeginsAsPatch(file))
        return TPatchSource{file};
    return FindCarriedPatch(file).value_or(TPatchSource{file});
}

std::optional<std::string> FindPatcherStub(const std::string& program)
{
    // The program's folder, without its last separator.
    const size_t name = FileNameOf(program).size();
    const std::string folder =
        name == program.size() ? std::string(1, '.') : program.substr(0, std::max<size_t>(program.size() - name - 1, 1));
    for (const std::string& place :
         {PathBelow(folder, kPatcherStubName), PathBelow(PathBelow(PathBelow(PathBelow(folder, ".."), "lib"), "qov"), kPatcherStubName)})
        if (ExistingFile(place))
            return place;
    return std::nullopt;
}

void WritePatchProgram(const std::string& stub, const std::string& patch, const std::string& output,
                       const TWork& work)
{
    FileStream stubFile(stub, FileMode::OpenRead);
    FileStream patchFile(patch, FileMode::OpenRead);
    // A patcher given as the stub gives its stub alone.
    const std::optional<TPatchSource> carried = FindCarriedPatch(stub);
    const int64_t stubSize = carried ? carried->Offset : stubFile.Size();
    const int64_t patchSize = patchFile.Size();
    ReplacementFile file(output);
    Copy(stubFile, 0, stubSize, file.Stream(), work);
    Copy(patchFile, 0, patchSize, file.Stream(), work);
    unsigned char trailer[kCarriedPatchTrailer];
    std::memcpy(trailer, kCarriedPatchMagic, sizeof kCarriedPatchMagic);
    PutLittleEndian(trailer + 16, uint64_t(stubSize));
    PutLittleEndian(trailer + 24, uint64_t(patchSize));
    file.Stream().Write(trailer, sizeof trailer);
    work.CheckStop();
    // Closed first: the output may take the stub's own name, which Windows
    // does not let go to another file while it is open.
    stubFile.Close();
    patchFile.Close();
    file.Commit();
}

std::optional<TPatchSummary> CreatePatchProgram(
    const std::string& stub, const std::string& output,
    const std::function<std::optional<TPatchSummary>(const std::string& patch)>& make, const TWork& work)
{
    // Beside the patcher, under a name a later run knows for a left-over.
    const std::string folder = output.substr(0, output.size() - FileNameOf(output).size());
    const std::string patch = folder + NextTemporaryName();
    struct TRemove {
        const std::string& Path;
        ~TRemove() { RemoveFileQuietly(Path); }
    } remove{patch};
    std::optional<TPatchSummary> summary = make(patch);
    if (summary)
        WritePatchProgram(stub, patch, output, work);
    return summary;
}

}  // namespace qov
