// OS/2 icon, pointer and bitmap file images (the values of ".ICON" attributes) decoded
// into QImages: single images and bitmap arrays, 1.x (12-byte) and 2.x (64-byte)
// information headers, the double-height mask (AND mask over XOR mask) and the colour
// image of colour icons and pointers. Every offset, size and count is checked against
// the image's bytes; a damaged image gives a null QImage.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <span>

namespace nalo {

// The decoded bitmaps of one image. The mask holds the bit values (0 or 1) as indexes
// into a black and white colour table, top row first; the colour bitmap is RGB32.
struct Os2Bitmaps {
    QImage mask;
    QImage colour;  // null when the image has no colour bitmap
};

// Decodes the image whose file header starts at `header` in `base` (the whole icon file
// image; bit offsets count from its start). A header of type "BA" is skipped to the image
// inside it. With a non-zero `wantedWidth` an image of another width fails.
bool BitmapsFromHeader(std::span<const std::uint8_t> base, std::size_t header, Os2Bitmaps& bitmaps,
                       int wantedWidth = 0);

// The picture of an icon file image: an ARGB32 image whose pixels outside the AND mask
// are transparent. From a bitmap array, the image made for `screen`, else the device
// independent one, else the first. Null for unknown types, damaged or monochrome images.
QImage IconFromImage(std::span<const std::uint8_t> image, QSize screen, int wantedWidth = 0);

// The same, for the size of the primary screen (remembered at the first call, which the
// main thread makes when it builds its windows).
QImage IconFromImage(std::span<const std::uint8_t> image);
QSize IconScreenSize();

}  // namespace nalo
