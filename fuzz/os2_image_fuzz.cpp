// The application's OS/2 icon, pointer and bitmap decoding (QImage, no display needed):
// single images and bitmap arrays, both header forms, masks and colour bitmaps. Inputs
// patch the icons the OS/2 volume's ".ICON" attributes hold (see fuzz_support.h).
#include <cstdint>
#include <span>
#include <vector>

#include "ea_list.h"
#include "os2_image.h"
#include "volume_samples.h"

namespace {

std::vector<std::vector<std::uint8_t>>* samples = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    samples = new std::vector<std::vector<std::uint8_t>>;
    for (const auto& list : fuzzing::EaListsOf(NALO_FUZZ_JFS_OS2_IMAGE)) {
        nalo::NameTypeIcon taken = nalo::ReadNameTypeIcon(platform::ByteView(list.data(), list.size()),
                                                          static_cast<std::uint32_t>(list.size()));
        if (!taken.iconImage.empty()) samples->push_back(taken.iconImage);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    std::vector<std::uint8_t> image = fuzzing::PatchedSample(mode & 1 ? std::vector<std::vector<std::uint8_t>>{} : *samples,
                                                             data + 1, size - 1);
    std::span<const std::uint8_t> bytes(image.data(), image.size());
    const int wanted = mode & 2 ? 32 : 0;
    const QSize screens[] = {{1024, 768}, {640, 480}, {1920, 1080}, {0, 0}};
    nalo::IconFromImage(bytes, screens[(mode >> 2) & 3], wanted);
    nalo::Os2Bitmaps bitmaps;
    nalo::BitmapsFromHeader(bytes, (mode >> 4) * 2, bitmaps, wanted);
    return 0;
}
