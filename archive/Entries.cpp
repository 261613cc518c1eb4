#include "archive/Entries.h"

#include "platform/System.h"

namespace qov {

void TEntryList::SetName(size_t i, std::string_view text)
{
    std::string& names = OwnNames();
    TArchiveEntry& entry = records_[i];
    entry.Name = static_cast<uint32_t>(names.size());
    entry.TextLength = static_cast<uint8_t>(text.size());
    names.append(text);
}

std::shared_ptr<std::string> TEntryList::NoNames()
{
    static const auto none = std::make_shared<std::string>();
    return none;
}

std::string& TEntryList::OwnNames()
{
    if (names_.use_count() > 1)
        names_ = std::make_shared<std::string>(*names_);
    return *names_;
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
    std::string& names = OwnNames();
    names.reserve(bytes);
    AdviseLargeBlock(names.data(), names.capacity());
}

void ClearEntries(TEntryList& list)
{
    std::vector<TArchiveEntry>().swap(list.records_);
    // (What shares the names keeps them.)
    list.names_ = TEntryList::NoNames();
}

}  // namespace qov
