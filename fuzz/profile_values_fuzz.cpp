// The binary values the application keeps in the user profile (another program or a
// damaged file may have written anything): window positions with the placement computed
// from them, colours and font, the visible columns, and font texts.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "profile_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    if (auto block = nalo::WindowPosBlock::decode(bytes)) {
        for (int options = 0; options < 32; ++options) {
            nalo::RestoreOptions o{(options & 1) != 0, (options & 2) != 0, (options & 4) != 0, (options & 8) != 0,
                                   (options & 16) != 0};
            nalo::ComputeRestore(*block, o, 1024, 768);
            nalo::ComputeRestore(*block, o, 1, 1);
        }
        // What is written back reads as the same block.
        auto again = nalo::WindowPosBlock::decode(block->encode());
        if (!again || again->encode() != block->encode()) std::abort();
    }
    if (auto block = nalo::PresParamBlock::decode(bytes)) {
        auto again = nalo::PresParamBlock::decode(block->encode());
        // A field of 64 characters without its zero is read whole but written back as 63.
        if (!again || again->font != block->font.substr(0, nalo::PresParamBlock::kFontSize - 1)) std::abort();
    }
    nalo::DecodeVisibleColumns(bytes);
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto font = nalo::ParseFontNameSize(text)) nalo::ParseFontNameSize(nalo::FontNameSize(*font));
    return 0;
}
