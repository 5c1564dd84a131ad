#include "record_order.h"

#include "filter.h"

namespace nalo {

namespace {

template <typename T>
int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareBytes(std::string_view a, std::string_view b) {
    int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int CompareRecords(const FileRecord& a, const FileRecord& b, SortKey key, bool undeleteMode) {
    if (!undeleteMode) {
        if (a.isDirectory() != b.isDirectory()) return a.isDirectory() ? -1 : 1;
        return CompareNoCase(a.fileName, b.fileName);
    }
    switch (key) {
        case SortKey::Inode: return Order(a.inode, b.inode);
        case SortKey::FileName: return CompareNoCase(a.fileName, b.fileName);
        case SortKey::Type: return CompareNoCase(a.type, b.type);
        case SortKey::Size: return Order(a.size, b.size);
        case SortKey::LastWrite: return CompareDateTime(a.lastWrite, b.lastWrite);
        case SortKey::LastAccess: return CompareDateTime(a.lastAccess, b.lastAccess);
        case SortKey::Creation: return CompareDateTime(a.creation, b.creation);
        case SortKey::Flags: return CompareBytes(a.flagsText, b.flagsText);
        case SortKey::EaSize: return Order(a.eaSize, b.eaSize);
    }
    return 0;
}

}  // namespace nalo
