#include "archive/Entries.h"

#include <cstring>

namespace qov {

std::string_view TArchiveEntry::NameText() const
{
    return std::string_view(Name, ::strnlen(Name, sizeof Name));
}

void AllocEntries(TEntryList& list, int32_t count)
{
    if (count <= 0)
        return;
    // Value-initialised: every Name is all zero bytes.
    list.resize(list.size() + static_cast<size_t>(count));
}

void ClearEntries(TEntryList& list)
{
    TEntryList().swap(list);
}

EntryDamage CheckEntryData(const TArchiveEntry& entry, int64_t fileSize)
{
    if (entry.Offset < 0)
        return EntryDamage::NegativeOffset;
    if (entry.Size < 0)
        return EntryDamage::NegativeSize;
    if (int64_t(entry.Offset) + int64_t(entry.Size) > fileSize)
        return EntryDamage::PastEnd;
    return EntryDamage::None;
}

const char* DescribeEntryDamage(EntryDamage damage)
{
    switch (damage) {
    case EntryDamage::None: return "sound";
    case EntryDamage::NegativeOffset: return "data position below zero";
    case EntryDamage::NegativeSize: return "data size below zero";
    case EntryDamage::PastEnd: return "data runs past the end of the file";
    }
    return "damaged";
}

}  // namespace qov
