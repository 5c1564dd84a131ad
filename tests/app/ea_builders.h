// Builders of extended-attribute lists, typed values and OS/2 icon file images for the
// application's tests, written from the formats' layout rules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace eatest {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void Put32(Bytes& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}
inline void Patch32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A typed value: type, 16-bit length, data.
inline Bytes Typed(std::uint16_t type, const Bytes& data) {
    Bytes out;
    Put16(out, type);
    Put16(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
inline Bytes Ascii(const std::string& text) { return Typed(0xFFFD, Bytes(text.begin(), text.end())); }

// A multi-valued value of the given entries, with or without the code page word.
inline Bytes MultiValue(const std::vector<Bytes>& entries, bool withCodePage = true) {
    Bytes out;
    Put16(out, 0xFFDF);
    if (withCodePage) Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    for (const Bytes& entry : entries) out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

// A list in the stored form the library returns.
inline Bytes StoredList(const std::vector<std::pair<std::string, Bytes>>& entries) {
    Bytes out(4, 0);
    for (const auto& [name, value] : entries) {
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(name.size()));
        Put16(out, static_cast<std::uint32_t>(value.size()));
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
        out.insert(out.end(), value.begin(), value.end());
    }
    Patch32(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
}

struct IconShape {
    std::uint16_t type = 0x4943;  // "CI"
    int width = 16, height = 16;
    int bitCount = 4;             // of the colour image
    bool version2 = true;         // 64-byte information headers, else 12-byte ones
    // Which pixels (x, y from the top left) show the background, and their colour index.
    std::function<bool(int, int)> transparent = [](int x, int y) { return x == 0 || y == 0; };
    std::function<int(int, int)> colour = [](int, int) { return 1; };
    std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};  // 0xRRGGBB
};

inline std::size_t Stride(int width, int bitCount) { return (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4; }

inline void InfoHeader(Bytes& out, const IconShape& shape, int height, int bitCount) {
    if (shape.version2) {
        Put32(out, 64);
        Put32(out, shape.width);
        Put32(out, height);
        Put16(out, 1);
        Put16(out, bitCount);
        out.resize(out.size() + 48, 0);
    } else {
        Put32(out, 12);
        Put16(out, shape.width);
        Put16(out, height);
        Put16(out, 1);
        Put16(out, bitCount);
    }
}

inline void Palette(Bytes& out, const IconShape& shape, int bitCount) {
    for (int i = 0; bitCount <= 8 && i < (1 << bitCount); ++i) {
        std::uint32_t rgb = i < static_cast<int>(shape.palette.size()) ? shape.palette[i] : 0x808080;
        out.push_back(static_cast<std::uint8_t>(rgb));
        out.push_back(static_cast<std::uint8_t>(rgb >> 8));
        out.push_back(static_cast<std::uint8_t>(rgb >> 16));
        if (shape.version2) out.push_back(0);
    }
}

inline void FileHeader(Bytes& out, std::uint16_t type, std::uint32_t bitsOffset) {
    Put16(out, type);
    Put32(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, bitsOffset);
}

// An icon or pointer image: the mask's headers and table, then (colour types) the colour
// image's; then the mask bits (XOR half first, bottom-up) and the colour bits.
// `base` is where the image will sit in the whole file (bit offsets count from there).
inline Bytes Icon(const IconShape& shape, std::size_t base = 0) {
    const bool colour = shape.type == 0x4943 || shape.type == 0x5043;
    Bytes headers;
    FileHeader(headers, shape.type, 0);
    InfoHeader(headers, shape, shape.height * 2, 1);
    Palette(headers, shape, 1);
    std::size_t colourHeader = headers.size();
    if (colour) {
        FileHeader(headers, shape.type, 0);
        InfoHeader(headers, shape, shape.height, shape.bitCount);
        Palette(headers, shape, shape.bitCount);
    }
    const std::size_t maskStride = Stride(shape.width, 1);
    Bytes maskBits(maskStride * shape.height * 2, 0);
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x)
            if (shape.transparent(x, y)) {
                // AND half: rows shape.height .. 2 * shape.height - 1, bottom-up.
                std::size_t row = shape.height + (shape.height - 1 - y);
                maskBits[row * maskStride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
    const std::size_t colourStride = Stride(shape.width, shape.bitCount);
    Bytes colourBits(colour ? colourStride * shape.height : 0, 0);
    if (colour)
        for (int y = 0; y < shape.height; ++y)
            for (int x = 0; x < shape.width; ++x) {
                std::uint8_t* line = colourBits.data() + (shape.height - 1 - y) * colourStride;
                int index = shape.colour(x, y);
                if (shape.bitCount == 8) line[x] = static_cast<std::uint8_t>(index);
                if (shape.bitCount == 4) line[x / 2] |= static_cast<std::uint8_t>(index << (x % 2 ? 0 : 4));
                if (shape.bitCount == 1) line[x / 8] |= static_cast<std::uint8_t>((index & 1) << (7 - x % 8));
                if (shape.bitCount == 24) {
                    const std::uint32_t rgb = shape.palette.at(static_cast<std::size_t>(index));
                    line[x * 3] = static_cast<std::uint8_t>(rgb);
                    line[x * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
                    line[x * 3 + 2] = static_cast<std::uint8_t>(rgb >> 16);
                }
            }
    Bytes out = headers;
    Patch32(out, 10, static_cast<std::uint32_t>(base + out.size()));
    out.insert(out.end(), maskBits.begin(), maskBits.end());
    if (colour) {
        Patch32(out, colourHeader + 10, static_cast<std::uint32_t>(base + out.size()));
        out.insert(out.end(), colourBits.begin(), colourBits.end());
    }
    return out;
}

// A bitmap array of icons, each entry made for a display size (0 x 0: device independent).
inline Bytes IconArray(const std::vector<std::pair<std::pair<int, int>, IconShape>>& entries) {
    Bytes out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = out.size();
        Put16(out, 0x4142);
        Put32(out, 14);
        Put32(out, 0);
        Put16(out, entries[i].first.first);
        Put16(out, entries[i].first.second);
        Bytes image = Icon(entries[i].second, out.size());
        out.insert(out.end(), image.begin(), image.end());
        if (i + 1 < entries.size()) Patch32(out, at + 6, static_cast<std::uint32_t>(out.size()));
    }
    return out;
}

}  // namespace eatest
