// The application's extended-attribute decoding: the name, type and icon a scan takes
// from a file's list, the conversion to the padded list the viewer walks, and each typed
// value. Inputs patch the real lists of an OS/2 volume (see fuzz_support.h).
#include <cstdint>
#include <vector>

#include "ea_list.h"
#include "volume_samples.h"

namespace {

std::vector<std::vector<std::uint8_t>>* samples = nullptr;

void WalkValues(const std::vector<std::uint8_t>& padded) {
    for (const nalo::EaEntry& entry : nalo::PaddedEntries(padded)) {
        nalo::EaValueSize(entry.value);
        platform::ByteView data = nalo::LengthLedData(entry.value);
        if (data.size() > entry.value.size()) __builtin_trap();
        if (auto layout = nalo::MultiValueLayoutOf(entry.value); layout && layout->firstEntry > entry.value.size())
            __builtin_trap();
        nalo::MultiValueSize(entry.value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    samples = new std::vector<std::vector<std::uint8_t>>(fuzzing::EaListsOf(NALO_FUZZ_JFS_OS2_IMAGE));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    std::vector<std::uint8_t> list = fuzzing::PatchedSample(mode & 1 ? std::vector<std::vector<std::uint8_t>>{} : *samples,
                                                            data + 1, size - 1);
    platform::ByteView raw(list.data(), list.size());
    // The scan's view: the list's own length as the size the directory entry gave, or not.
    std::uint32_t expected = mode & 2 ? raw.u32(0).value_or(0) : static_cast<std::uint32_t>(list.size());
    nalo::NameTypeIcon taken = nalo::ReadNameTypeIcon(raw, expected, 1 + (mode >> 4) * 17, 1 + (mode >> 4) * 7);
    if (taken.name.size() >= 1 + (mode >> 4) * 17u || taken.type.size() >= 1 + (mode >> 4) * 7u) __builtin_trap();
    std::vector<std::uint8_t> padded;
    std::size_t capacity = mode & 4 ? list.size() / 2 + 8 : nalo::kEaBufferSize;
    std::size_t translated = 0;
    nalo::ConvertEaList(raw, padded, capacity, mode & 8 ? std::optional<std::size_t>(4) : std::nullopt, &translated);
    if (padded.size() > capacity) __builtin_trap();
    WalkValues(padded);
    return 0;
}
