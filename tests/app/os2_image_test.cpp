// OS/2 icon images decoded into pictures: both header versions, colour depths, bitmap
// arrays chosen by screen size, monochrome and damaged images giving no picture.
#include "os2_image.h"

#include <gtest/gtest.h>

#include "ea_builders.h"

using namespace nalo;
using eatest::Bytes;
using eatest::IconShape;

namespace {

// Passed to the decoder wherever the choice between bitmap array entries is not under test.
const QSize kScreen(1024, 768);

TEST(IconFromImage, ColourIconWithTransparentBorder) {
    for (bool version2 : {true, false}) {
        for (int bitCount : {4, 8, 24}) {
            IconShape shape;
            shape.version2 = version2;
            shape.bitCount = bitCount;
            // With rows padded to four bytes, 20 pixels take 10 bytes padded to 12 at 4 bits, and
            // 3 bytes padded to 4 in a one-bit mask. At 8 and 24 bits the rows are 20 and 60 bytes
            // and need none.
            shape.width = 20;  // rows that need padding
            shape.height = 12;
            shape.colour = [](int x, int) { return x < 10 ? 1 : 3; };
            QImage icon = IconFromImage(eatest::Icon(shape), kScreen);
            ASSERT_FALSE(icon.isNull()) << version2 << " " << bitCount;
            EXPECT_EQ(icon.size(), QSize(20, 12));
            EXPECT_EQ(qAlpha(icon.pixel(0, 5)), 0) << "left column is transparent";
            EXPECT_EQ(qAlpha(icon.pixel(7, 0)), 0) << "top row is transparent";
            // Row 11 is the last of the 12, so this also shows that the transparent border is not
            // repeated at the bottom; x = 5 is under the split at 10 and takes entry 1.
            EXPECT_EQ(icon.pixel(5, 11), qRgba(255, 0, 0, 255)) << "bottom left is palette entry 1";
            EXPECT_EQ(icon.pixel(15, 6), qRgba(0, 0, 255, 255)) << "right half is palette entry 3";
        }
    }
}

TEST(IconFromImage, ColourPointerAndUpsideDownRows) {
    IconShape shape;
    shape.type = 0x5043;  // "CP"
    shape.bitCount = 8;
    shape.transparent = [](int, int y) { return y >= 8; };  // bottom half
    shape.colour = [](int, int y) { return y < 4 ? 2 : 1; };
    QImage icon = IconFromImage(eatest::Icon(shape), kScreen);
    ASSERT_FALSE(icon.isNull());
    // One sample for each band: y = 0 takes entry 2, y = 6 takes entry 1 and y = 12 lies in the
    // transparent half. Rows decoded in the wrong vertical order would bring the transparent half
    // to the top and fail here.
    EXPECT_EQ(icon.pixel(3, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(icon.pixel(3, 6), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(icon.pixel(3, 12)), 0);
}

TEST(IconFromImage, MonochromeImagesGiveNoPicture) {
    for (std::uint16_t type : {0x4349, 0x5450}) {  // "IC", "PT"
        IconShape shape;
        shape.type = type;
        EXPECT_TRUE(IconFromImage(eatest::Icon(shape), kScreen).isNull()) << type;
    }
    IconShape oneBitColour;
    oneBitColour.bitCount = 1;
    EXPECT_TRUE(IconFromImage(eatest::Icon(oneBitColour), kScreen).isNull());
    // A null picture alone cannot tell a mask without colours from a failed decode, so the header
    // decoder is called directly: it returns true and fills in just the mask.
    Os2Bitmaps bitmaps;
    EXPECT_TRUE(BitmapsFromHeader(eatest::Icon(oneBitColour), 0, bitmaps)) << "a mask alone is a success";
    EXPECT_FALSE(bitmaps.mask.isNull());
    EXPECT_TRUE(bitmaps.colour.isNull());
}

TEST(IconFromImage, WantedWidthMustMatch) {
    IconShape shape;
    Bytes image = eatest::Icon(shape);
    // The default shape is 16 pixels wide. Another wanted width gives a null picture, not a scaled
    // one.
    EXPECT_FALSE(IconFromImage(image, kScreen, 16).isNull());
    EXPECT_TRUE(IconFromImage(image, kScreen, 32).isNull());
}

// A single solid colour lets one pixel tell which entry of an array was decoded: 1 is red, 2 green
// and 3 blue.
IconShape Coloured(int paletteIndex) {
    IconShape shape;
    shape.colour = [paletteIndex](int, int) { return paletteIndex; };
    return shape;
}

TEST(IconFromImage, BitmapArrayPrefersTheScreenThenDeviceIndependent) {
    // A size of 0 by 0 marks the device-independent entry. 1920 by 1080 matches neither of the
    // other two, so that request falls back to it and gives blue.
    Bytes array = eatest::IconArray({{{640, 480}, Coloured(1)}, {{1024, 768}, Coloured(2)}, {{0, 0}, Coloured(3)}});
    EXPECT_EQ(IconFromImage(array, QSize(1024, 768)).pixel(8, 8), qRgba(0, 255, 0, 255));
    EXPECT_EQ(IconFromImage(array, QSize(640, 480)).pixel(8, 8), qRgba(255, 0, 0, 255));
    EXPECT_EQ(IconFromImage(array, QSize(1920, 1080)).pixel(8, 8), qRgba(0, 0, 255, 255));

    Bytes noIndependent = eatest::IconArray({{{640, 480}, Coloured(1)}, {{800, 600}, Coloured(2)}});
    EXPECT_EQ(IconFromImage(noIndependent, QSize(1920, 1080)).pixel(8, 8), qRgba(255, 0, 0, 255)) << "the first";

    // An entry for the screen that does not convert is passed over.
    Bytes broken = eatest::IconArray({{{1024, 768}, Coloured(2)}, {{0, 0}, Coloured(3)}});
    // Offset 28 is the 14 bytes of the array header plus the 14 of the icon's file header. The
    // entry still matches the screen, but a header size of 40 is refused, so the independent entry
    // is used.
    broken[14 + 14] = 40;  // first image's information header size
    EXPECT_EQ(IconFromImage(broken, QSize(1024, 768)).pixel(8, 8), qRgba(0, 0, 255, 255));
}

TEST(IconFromImage, BitmapArrayLinkedToItselfEnds) {
    Bytes array = eatest::IconArray({{{640, 480}, Coloured(1)}, {{0, 0}, Coloured(3)}});
    eatest::Patch32(array, 6, 0);
    // Start of the second entry: the end of the array less the last icon and the 14-byte array
    // header before it. The link to the next entry is at offset 6 of each array header.
    const std::size_t second = array.size() - eatest::Icon(Coloured(3)).size() - 14;
    eatest::Patch32(array, 6, static_cast<std::uint32_t>(second));
    eatest::Patch32(array, second + 6, static_cast<std::uint32_t>(second));  // points at itself
    EXPECT_FALSE(IconFromImage(array, QSize(1920, 1080)).isNull());
}

TEST(IconFromImage, DamagedImagesGiveNoPicture) {
    const Bytes good = eatest::Icon(IconShape{});
    // The undamaged image must decode, or the null pictures below would prove nothing.
    ASSERT_FALSE(IconFromImage(good, kScreen).isNull());
    struct Case {
        const char* what;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    };
    // Offsets count from the file header of 14 bytes, so width is at 14 + 4 = 18. The colour
    // image's header starts at 14 + 64 + 8 = 86, after the first file header, the information
    // header and a two-colour palette, which puts its width at 104.
    const Case cases[] = {
        {"unknown file type", 0, {'X', 'X'}},
        {"information header of another size", 14, {40}},
        {"mask bits beyond the image", 10, {0xF0, 0xFF, 0, 0}},
        {"huge width", 18, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"zero height", 22, {0, 0, 0, 0}},
        {"unsupported bit count", 28, {3}},
        {"packed bits", 30, {1}},
        {"colour image with another width", 14 + 64 + 8 + 14 + 4, {17}},
    };
    // Each case damages a fresh copy, so a refusal comes from that one change.
    for (const Case& c : cases) {
        Bytes image = good;
        std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_TRUE(IconFromImage(image, kScreen).isNull()) << c.what;
    }
    // Runs from an empty span to one byte short of the whole, so even the last byte has to be
    // present.
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_TRUE(IconFromImage(std::span(good.data(), length), kScreen).isNull()) << length;
    // A flipped pixel or palette byte can still leave a valid picture, so the result may be
    // either; a picture that does come back must keep its width within 4096.
    for (std::size_t at = 0; at < good.size(); ++at) {
        Bytes flipped = good;
        flipped[at] ^= 0xFF;
        QImage icon = IconFromImage(flipped, kScreen);
        if (!icon.isNull()) {
            EXPECT_LE(icon.width(), 4096);
        }
    }
}

}  // namespace
