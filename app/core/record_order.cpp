#include "record_order.h"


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

int CompareRecords(const FileRecord& a, const FileRecord& b, int sortKey, bool undeleteMode) {
    if (!undeleteMode) {
        if (a.isDirectory() != b.isDirectory()) return a.isDirectory() ? -1 : 1;
        return CompareNoCase(a.fileName, b.fileName);
    }
    switch (sortKey) {
        case kSortInode: return Order(a.inode, b.inode);
        case kSortFileName: return CompareNoCase(a.fileName, b.fileName);
        case kSortType: return CompareNoCase(a.type, b.type);
        case kSortSize: return Order(a.size, b.size);
        case kSortLastWrite: return CompareDateTime(a.lastWrite, b.lastWrite);
        case kSortLastAccess: return CompareDateTime(a.lastAccess, b.lastAccess);
        case kSortCreation: return CompareDateTime(a.creation, b.creation);
        case kSortFlags: return CompareBytes(a.flagsText, b.flagsText);
        case kSortEaSize: return Order(a.eaSize, b.eaSize);
        default: return 0;
    }
}

}  // namespace nalo
