// Writes a committed volume patched by one input of a reader's fuzz corpus, as the
// fuzz target saw it, so that whole programs can be run over the damage the fuzzer found.
// Usage: patched_image jfs|ntfs IMAGE INPUT OUTPUT
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "diagnostics.h"
#include "jfs_windows.h"
#include "ntfs_windows.h"

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[1], "jfs") != 0 && std::strcmp(argv[1], "ntfs") != 0)) {
        std::fprintf(stderr, "usage: patched_image jfs|ntfs IMAGE INPUT OUTPUT\n");
        return 2;
    }
    platform::SetDiagnosticSink(platform::kDiscardDiagnostics);
    fuzzing::PatchedVolume volume(fuzzing::LoadImage(argv[2]));
    if (std::strcmp(argv[1], "jfs") == 0) fuzzing::FindJfsWindows(volume);
    else fuzzing::FindNtfsWindows(volume);
    std::ifstream in(argv[3], std::ios::binary);
    std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    volume.apply(input.data(), input.size());
    std::ofstream out(argv[4], std::ios::binary);
    out.write(reinterpret_cast<const char*>(volume.image().data()), static_cast<std::streamsize>(volume.image().size()));
    return out ? 0 : 1;
}
