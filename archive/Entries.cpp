#include "archive/Entries.h"

#include "platform/System.h"

namespace qov {

void TEntryList::SetName(size_t i, std::string_view text)
{
    TArchiveEntry& entry = records_[i];
    entry.Name = static_cast<uint32_t>(names_.size());
    entry.TextLength = static_cast<uint8_t>(text.size());
    names_.append(text);
}

void AllocEntries(TEntryList& list, int32_t count)
{
    if (count <= 0)
        return;
    const size_t size = list.records_.size() + static_cast<size_t>(count);
    list.records_.reserve(size);
    AdviseLargeBlock(list.records_.data(), size * sizeof(TArchiveEntry));
    list.records_.resize(size);
}

void TEntryList::ReserveNames(size_t bytes)
{
    names_.reserve(bytes);
    AdviseLargeBlock(names_.data(), names_.capacity());
}

void ClearEntries(TEntryList& list)
{
    std::vector<TArchiveEntry>().swap(list.records_);
    std::string().swap(list.names_);
}

}  // namespace qov
