/*
 * Orders records by three-way comparisons that give -1, 0 or 1. CompareRecords picks a field by
 * the sort key and passes it to the comparison for numbers, dates, folded names or plain bytes.
 * Equal fields give 0 with no second key, so only a stable sort keeps such records in their
 * earlier order.
 */
#include "record_order.h"

#include <algorithm>

namespace nalo {

namespace {

// Compares instead of subtracting, since a difference of unsigned sizes would wrap: 1 - 2 is a
// huge number, not a negative one.
template <typename T>
int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Folds ASCII letters only and ignores the locale; the bytes of a UTF-8 letter such as 'Ä' stay as
// they are.
unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

int CompareBytes(std::string_view a, std::string_view b) {
    int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int CompareDateTime(const RecordDateTime& a, const RecordDateTime& b) {
    // The largest unit that differs decides, so 31 December 2020 comes before 1 January 2021.
    if (int o = Order(a.year, b.year)) return o;
    if (int o = Order(a.month, b.month)) return o;
    if (int o = Order(a.day, b.day)) return o;
    if (int o = Order(a.hours, b.hours)) return o;
    if (int o = Order(a.minutes, b.minutes)) return o;
    return Order(a.seconds, b.seconds);
}

int CompareFolded(std::string_view a, std::string_view b) {
    std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Taken as unsigned, bytes from 0x80 on sort after ASCII on every platform, whether or not
        // char is signed.
        unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When one name begins the other, the shorter comes first: "abc" before "ABCD".
    return Order(a.size(), b.size());
}

bool EqualFolded(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareFolded(a, b) == 0; }

int CompareRecords(const FileRecord& a, const FileRecord& b, int sortKey, bool undeleteMode) {
    // The tree ignores sortKey: folders come before files, then names decide.
    if (!undeleteMode) {
        if (a.isDirectory() != b.isDirectory()) return a.isDirectory() ? -1 : 1;
        return CompareFolded(a.fileName, b.fileName);
    }
    switch (sortKey) {
        case kSortInode: return Order(a.inode, b.inode);
        case kSortFileName: return CompareFolded(a.fileName, b.fileName);
        case kSortType: return CompareFolded(a.type, b.type);
        case kSortSize: return Order(a.size, b.size);
        case kSortLastWrite: return CompareDateTime(a.lastWrite, b.lastWrite);
        case kSortLastAccess: return CompareDateTime(a.lastAccess, b.lastAccess);
        case kSortCreation: return CompareDateTime(a.creation, b.creation);
        case kSortFlags: return CompareBytes(a.flagsText, b.flagsText);
        case kSortEaSize: return Order(a.eaSize, b.eaSize);
        // An unknown key makes all records equal.
        default: return 0;
    }
}

}  // namespace nalo
