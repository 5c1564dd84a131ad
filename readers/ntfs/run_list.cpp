/*
 * Decodes the packed run list of an attribute into runs with absolute cluster numbers and looks
 * clusters up in it. Each run starts at the VCN where the one before ended, which keeps the list
 * sorted for the binary search in find.
 */
#include "run_list.h"

#include <algorithm>

namespace ntfs {

const Run* RunList::find(std::uint64_t vcn) const {
    // Finds the first run that starts after vcn; only the one before it can hold vcn. With runs at
    // 0 (length 8) and 8 (length 4), vcn 10 gives the second and 12 gives null.
    auto after = std::upper_bound(runs.begin(), runs.end(), vcn, [](std::uint64_t v, const Run& r) { return v < r.vcn; });
    if (after == runs.begin()) return nullptr;
    const Run& run = *(after - 1);
    return vcn - run.vcn < run.length ? &run : nullptr;
}

RunList DecodeRunList(const Attribute& attribute) {
    RunList list;
    const platform::ByteView& bytes = attribute.runList;
    std::size_t at = 0;
    std::uint64_t vcn = attribute.lowestVcn;
    std::int64_t lcn = 0;
    while (true) {
        auto header = bytes.u8(at);
        if (!header) return list;  // ran off the attribute without an end marker
        if (*header == 0) {
            list.complete = true;
            return list;
        }
        // Header 0x21 means one length byte, then two offset bytes.
        unsigned lengthBytes = *header & 0x0F;
        unsigned offsetBytes = *header >> 4;
        if (lengthBytes == 0 || lengthBytes > 8 || offsetBytes > 8 || !bytes.contains(at + 1, lengthBytes + offsetBytes))
            return list;
        std::uint64_t length = 0;
        for (unsigned i = 0; i < lengthBytes; ++i) length |= std::uint64_t{*bytes.u8(at + 1 + i)} << (8 * i);
        std::uint64_t rawOffset = 0;
        for (unsigned i = 0; i < offsetBytes; ++i) rawOffset |= std::uint64_t{*bytes.u8(at + 1 + lengthBytes + i)} << (8 * i);
        // Offsets are signed, so a single byte 0xF0 means 16 clusters back. Eight bytes already
        // fill the value, and shifting by 64 would be undefined.
        if (offsetBytes > 0 && offsetBytes < 8 && (rawOffset >> (8 * offsetBytes - 1)) & 1)
            rawOffset |= ~std::uint64_t{0} << (8 * offsetBytes);  // sign-extend
        at += 1 + lengthBytes + offsetBytes;
        if (length == 0 || vcn + length < vcn) return list;
        Run run{vcn, length, 0, offsetBytes == 0};
        if (!run.sparse) {
            std::int64_t delta = static_cast<std::int64_t>(rawOffset);
            // The offset counts from the last run that was not sparse; the sum is tested
            // beforehand because signed overflow is undefined.
            if ((delta > 0 && lcn > INT64_MAX - delta) || (delta < 0 && lcn < INT64_MIN - delta)) return list;
            lcn += delta;
            if (lcn < 0) return list;
            run.lcn = static_cast<std::uint64_t>(lcn);
        }
        list.runs.push_back(run);
        vcn += length;
    }
}

}  // namespace ntfs
