/*
 * Decodes OS/2 icon, pointer and bitmap images into QImages. IconFromImage() picks an entry when
 * the file is an array, BitmapsFromHeader() reads the mask and, for colour types, the colour
 * bitmap behind it, and Compose() joins the two into one picture with transparency.
 * ReadInfoHeader() has to accept a header before DecodeBits() uses it, since the pixel loops rely
 * on the limits it has checked. A failure at any step ends in a null image.
 */
#include "os2_image.h"

#include <QGuiApplication>
#include <QScreen>

#include <optional>
#include <vector>

#include "little_endian.h"

namespace nalo {
namespace {

using platform::ByteView;

// File types, as the first two bytes read as a little-endian word.
constexpr std::uint16_t kBitmapArray = 0x4142;  // "BA"
constexpr std::uint16_t kIcon = 0x4349;         // "IC"
// The low byte comes first: 'C' is 0x43 and 'I' is 0x49, which makes 0x4943.
constexpr std::uint16_t kColourIcon = 0x4943;   // "CI"
constexpr std::uint16_t kBitmap = 0x4D42;       // "BM"
constexpr std::uint16_t kColourPointer = 0x5043;  // "CP"
constexpr std::uint16_t kPointer = 0x5450;      // "PT"

// File header: type, 32-bit size, hot spot x and y, 32-bit offset of the bits.
constexpr std::size_t kFileHeaderSize = 14;
// Behind the type (2), the size (4) and the two hot spot words (2 + 2): 10.
constexpr std::size_t kBitsOffsetField = 10;
// Bitmap array header: type, size, offset of the next entry, display width and height.
constexpr std::size_t kArrayHeaderSize = 14;
// Behind the type (2) and the size (4).
constexpr std::size_t kArrayNextField = 6;
constexpr std::size_t kArrayWidthField = 10;
constexpr std::size_t kArrayHeightField = 12;
// Bounds the list whatever the offsets in the file say.
constexpr int kMaxArrayEntries = 256;

// A header begins with its own size, which also tells the two versions apart.
constexpr std::uint32_t kInfoHeader1x = 12;
constexpr std::uint32_t kInfoHeader2x = 64;
constexpr std::size_t kCompressionField2x = 16;
// Pictures in attributes are small; a larger side is taken as damage.
constexpr std::uint32_t kMaxSide = 4096;

bool Accepted(std::uint16_t type) {
    switch (type) {
    case kBitmapArray:
    case kIcon:
    case kColourIcon:
    case kBitmap:
    case kColourPointer:
    case kPointer:
        return true;
    default:
        return false;
    }
}

// The information header after a file header, in either version.
struct InfoHeader {
    std::uint32_t size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitCount = 0;
    std::size_t paletteEntrySize = 0;
    std::size_t paletteAt = 0;  // offset of the colour table in the image

    // 4 bits a pixel give 16 colours; 24 bits give none, as the pixels hold the colours
    // themselves.
    std::size_t PaletteEntries() const { return bitCount <= 8 ? std::size_t{1} << bitCount : 0; }
    // The first byte after the colour table. A 12-byte header at 14 has its table at 26; with 1
    // bit a pixel that is 2 entries of 3 bytes, so it ends at 32.
    std::size_t End() const { return paletteAt + PaletteEntries() * paletteEntrySize; }
};

// Gives a header only when its size, depth, sides and whole colour table pass. The older version
// has 16-bit sides and 3-byte colours, the newer one 32-bit sides and 4-byte colours.
std::optional<InfoHeader> ReadInfoHeader(const ByteView& image, std::size_t at) {
    auto size = image.u32(at);
    if (!size) return std::nullopt;
    InfoHeader info;
    info.size = *size;
    std::optional<std::uint32_t> width, height;
    std::optional<std::uint16_t> bitCount;
    if (*size == kInfoHeader2x) {
        width = image.u32(at + 4);
        height = image.u32(at + 8);
        bitCount = image.u16(at + 14);
        auto compression = image.u32(at + kCompressionField2x);
        if (!compression || *compression != 0) return std::nullopt;  // packed bits are not decoded
        info.paletteEntrySize = 4;
    } else if (*size == kInfoHeader1x) {
        width = image.u16(at + 4);
        height = image.u16(at + 6);
        bitCount = image.u16(at + 10);
        info.paletteEntrySize = 3;
    } else {
        return std::nullopt;
    }
    if (!width || !height || !bitCount) return std::nullopt;
    // Checked before PaletteEntries() shifts by this value.
    if (*bitCount != 1 && *bitCount != 4 && *bitCount != 8 && *bitCount != 24) return std::nullopt;
    // The limit also keeps the size of the bits small: at most 12288 bytes a row times 4096 rows,
    // about 50 million bytes.
    if (*width == 0 || *height == 0 || *width > kMaxSide || *height > kMaxSide) return std::nullopt;
    info.width = *width;
    info.height = *height;
    info.bitCount = *bitCount;
    info.paletteAt = at + info.size;
    // From here on each colour index the bits can form lies inside the image, so the table is read
    // without further checks.
    if (!image.contains(info.paletteAt, info.PaletteEntries() * info.paletteEntrySize)) return std::nullopt;
    return info;
}

// The bits of one bitmap (rows bottom-up, each padded to 32 bits), read from the file
// header's bit offset. As a mask: bit values as indexes; as colour: RGB through the table.
std::optional<QImage> DecodeBits(const ByteView& image, std::size_t fileHeader, const InfoHeader& info, bool asMask) {
    auto bitsAt = image.u32(fileHeader + kBitsOffsetField);
    if (!bitsAt) return std::nullopt;
    // Rounds the row up to whole 32-bit words: 20 pixels of 1 bit take 4 bytes, 40 pixels of 4
    // bits take 160 bits, that is 20 bytes.
    const std::size_t stride = (std::size_t{info.width} * info.bitCount + 31) / 32 * 4;
    // The offset counts from the start of the whole image, not from this file header. The one
    // check covers every row read below.
    auto bits = image.sub(*bitsAt, stride * info.height);
    if (!bits) return std::nullopt;
    if (asMask && info.bitCount != 1) return std::nullopt;
    QImage picture(static_cast<int>(info.width), static_cast<int>(info.height),
                   asMask ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (picture.isNull()) return std::nullopt;
    // Index 0 shows black and 1 white; Compose() reads the indexes, not the colours.
    if (asMask) picture.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    auto paletteColour = [&](std::size_t index) {
        const std::size_t at = info.paletteAt + index * info.paletteEntrySize;
        // The table stores blue, green, red; a fourth byte, where there is one, is not read.
        return qRgb(*image.u8(at + 2), *image.u8(at + 1), *image.u8(at));
    };
    for (std::uint32_t row = 0; row < info.height; ++row) {
        const std::uint8_t* line = bits->data() + std::size_t{row} * stride;
        // The first stored row is the bottom one: with 32 rows, row 0 goes to y 31.
        const int y = static_cast<int>(info.height - 1 - row);
        for (std::uint32_t x = 0; x < info.width; ++x) {
            std::size_t index = 0;
            switch (info.bitCount) {
            // The leftmost pixel is the highest bit: x 10 is in byte 1, shifted down by 5.
            case 1: index = (line[x / 8] >> (7 - x % 8)) & 1; break;
            // An even x is in the high half of the byte, an odd one in the low half.
            case 4: index = (line[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF; break;
            case 8: index = line[x]; break;
            default: break;
            }
            if (asMask) {
                picture.setPixel(static_cast<int>(x), y, static_cast<uint>(index));
            } else if (info.bitCount == 24) {
                const std::uint8_t* bgr = line + std::size_t{x} * 3;
                picture.setPixel(static_cast<int>(x), y, qRgb(bgr[2], bgr[1], bgr[0]));
            } else {
                picture.setPixel(static_cast<int>(x), y, paletteColour(index));
            }
        }
    }
    return picture;
}

// Colour over the AND mask (upper half of the mask image); the XOR half is not needed
// for a picture: where the AND bit is set the background shows through.
QImage Compose(const Os2Bitmaps& bitmaps) {
    const QImage& mask = bitmaps.mask;
    const QImage& colour = bitmaps.colour;
    // A 32 x 32 picture needs a 32 x 64 mask. The check also keeps the pixel reads below inside
    // the mask.
    if (mask.width() != colour.width() || mask.height() != 2 * colour.height()) return {};
    QImage icon(colour.size(), QImage::Format_ARGB32);
    for (int y = 0; y < colour.height(); ++y) {
        for (int x = 0; x < colour.width(); ++x) {
            // DecodeBits() put the top row first, so the same y in the mask falls in its upper
            // half.
            const bool transparent = mask.pixelIndex(x, y) != 0;
            icon.setPixel(x, y, transparent ? qRgba(0, 0, 0, 0) : (colour.pixel(x, y) | 0xFF000000u));
        }
    }
    return icon;
}

// Without a colour bitmap there is no picture, which is how monochrome icons come out null.
QImage ImageAt(const std::span<const std::uint8_t> image, std::size_t header, int wantedWidth) {
    Os2Bitmaps bitmaps;
    if (!BitmapsFromHeader(image, header, bitmaps, wantedWidth) || bitmaps.colour.isNull()) return {};
    return Compose(bitmaps);
}

// One array entry: where its header starts, and the display size it was made for, which is not the
// size of the picture.
struct ArrayEntry {
    std::size_t at;
    std::uint16_t width, height;
};

// Follows the chain from offset 0 and keeps what it has gathered when an entry is cut short or of
// another type, so a damaged tail does not cost the entries before it.
std::vector<ArrayEntry> ArrayEntries(const ByteView& image) {
    std::vector<ArrayEntry> entries;
    std::size_t at = 0;
    while (entries.size() < kMaxArrayEntries) {
        auto type = image.u16(at);
        auto next = image.u32(at + kArrayNextField);
        auto width = image.u16(at + kArrayWidthField);
        auto height = image.u16(at + kArrayHeightField);
        if (!type || *type != kBitmapArray || !next || !width || !height) break;
        entries.push_back({at, *width, *height});
        // Entries follow one another; an offset that does not move forward ends the walk.
        if (*next == 0 || *next <= at) break;
        at = *next;
    }
    return entries;
}

}  // namespace

bool BitmapsFromHeader(std::span<const std::uint8_t> base, std::size_t header, Os2Bitmaps& bitmaps,
                       int wantedWidth) {
    // Nothing from an earlier image stays in a structure the caller uses again.
    bitmaps = {};
    ByteView image(base);
    auto type = image.u16(header);
    if (!type || !Accepted(*type)) return false;
    if (*type == kBitmapArray) {
        header += kArrayHeaderSize;
        type = image.u16(header);
        // Only one array header is skipped; an array inside an array is refused.
        if (!type || !Accepted(*type) || *type == kBitmapArray) return false;
    }
    auto info = ReadInfoHeader(image, header + kFileHeaderSize);
    if (!info) return false;
    // 0 accepts any width.
    if (wantedWidth != 0 && static_cast<std::uint32_t>(wantedWidth) != info->width) return false;
    // Every type but "BM" is read as a mask here, and DecodeBits() refuses a mask of more than 1
    // bit a pixel.
    auto mask = DecodeBits(image, header, *info, *type != kBitmap);
    if (!mask) return false;
    bitmaps.mask = *mask;
    if (*type != kColourIcon && *type != kColourPointer) return true;
    // The colour image's file header follows the mask's headers and colour table.
    const std::size_t colourHeader = info->End();
    auto colourType = image.u16(colourHeader);
    if (!colourType) return false;
    auto colourInfo = ReadInfoHeader(image, colourHeader + kFileHeaderSize);
    if (!colourInfo) return false;
    // A one-bit second bitmap is not taken as colour: the call succeeds with the mask alone.
    if (colourInfo->bitCount == 1) return true;
    auto colour = DecodeBits(image, colourHeader, *colourInfo, false);
    if (!colour) {
        bitmaps.mask = {};
        return false;
    }
    bitmaps.colour = *colour;
    return true;
}

// Each choice falls through to the next when its image does not decode, so one damaged entry does
// not cost the icon.
QImage IconFromImage(std::span<const std::uint8_t> image, QSize screen, int wantedWidth) {
    ByteView view(image);
    auto type = view.u16(0);
    if (!type || !Accepted(*type)) return {};
    if (*type != kBitmapArray) return ImageAt(image, 0, wantedWidth);
    const std::vector<ArrayEntry> entries = ArrayEntries(view);
    // Without a screen the size is -1 x -1, which no entry matches, and the choice passes to the
    // entries below.
    for (const ArrayEntry& entry : entries) {
        if (entry.width == screen.width() && entry.height == screen.height()) {
            QImage icon = ImageAt(image, entry.at, wantedWidth);
            if (!icon.isNull()) return icon;
        }
    }
    for (const ArrayEntry& entry : entries) {
        // A display size of 0 x 0 marks the device independent image.
        if (entry.width == 0 && entry.height == 0) {
            QImage icon = ImageAt(image, entry.at, wantedWidth);
            if (!icon.isNull()) return icon;
        }
    }
    return entries.empty() ? QImage() : ImageAt(image, entries.front().at, wantedWidth);
}

QSize IconScreenSize() {
    // Set up once, even with several threads calling; whatever the first call finds stays, an
    // empty size included.
    static const QSize size = [] {
        // The cast gives null for an application without a GUI and for none at all, so no screen
        // is asked for then.
        QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                              ? QGuiApplication::primaryScreen()
                              : nullptr;
        return screen ? screen->size() : QSize();
    }();
    return size;
}

QImage IconFromImage(std::span<const std::uint8_t> image) { return IconFromImage(image, IconScreenSize()); }

}  // namespace nalo
