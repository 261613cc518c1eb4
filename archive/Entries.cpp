#include "archive/Entries.h"

#include "platform/System.h"

namespace qov {

void TEntryList::SetName(size_t i, std::string_view text)
{
    std::string& names = OwnNames();
    TArchiveEntry& entry = OwnRecords()[i];
    entry.Name = static_cast<uint32_t>(names.size());
    entry.TextLength = static_cast<uint8_t>(text.size());
    names.append(text);
}

std::shared_ptr<std::vector<TArchiveEntry>> TEntryList::NoRecords()
{
    static const auto none = std::make_shared<std::vector<TArchiveEntry>>();
    return none;
}

std::vector<TArchiveEntry>& TEntryList::OwnRecords()
{
    if (records_.use_count() > 1)
        records_ = std::make_shared<std::vector<TArchiveEntry>>(*records_);
    return *records_;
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
    std::vector<TArchiveEntry>& records = list.OwnRecords();
    const size_t size = records.size() + static_cast<size_t>(count);
    records.reserve(size);
    AdviseLargeBlock(records.data(), size * sizeof(TArchiveEntry));
    records.resize(size);
}

void TEntryList::ReserveNames(size_t bytes)
{
    std::string& names = OwnNames();
    names.reserve(bytes);
    AdviseLargeBlock(names.data(), names.capacity());
}

void ClearEntries(TEntryList& list)
{
    list.records_ = TEntryList::NoRecords();
    // (What shares the names keeps them.)
    list.names_ = TEntryList::NoNames();
}

}  // namespace qov
