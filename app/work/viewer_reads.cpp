/*
 * Fills plain result structs for the viewers: one with a file's first bytes, inode details and
 * decoded picture, one with its extended-attribute list. ReadFileView makes at most two reads,
 * then passes its result to ReadPicture, which reads on from where those bytes stop if the file
 * may be longer. Only a failure of the main read is reported in code; a failed inode query just
 * leaves info zeroed.
 */
#include "viewer_reads.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

#include "ea_list.h"
#include "tessel.h"

namespace nalo {
namespace {

constexpr std::uint32_t kReadSize = 32768;  // two reads: the first 64 KiB
// A picture is read whole, up to this size, in steps of this size.
constexpr std::uint64_t kPictureLimit = 64ull << 20;
constexpr std::uint32_t kPictureStep = 1u << 20;

QByteArray AsByteArray(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The format Qt knows the bytes by, from their first bytes; empty when none.
QByteArray PictureFormat(const std::vector<std::uint8_t>& bytes) {
    QByteArray data = AsByteArray(bytes);
    // QBuffer works on data itself, not on a copy, so data has to outlive it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}

QImage ReadPicture(VolumeContext* volume, std::uint32_t inode, std::uint32_t stream, const FileViewRead& read,
                   const CancelRequest& cancel) {
    if (PictureFormat(read.bytes).isEmpty()) return {};
    std::vector<std::uint8_t> whole = read.bytes;
    if (!read.complete) {
        // A picture needs all its bytes; the text views keep showing the first 64 KiB.
        std::vector<std::uint8_t> buffer(kPictureStep);
        // Each step starts at whole.size(): 65536 after two full reads, or 32768 when the second
        // one failed. A cancel is noticed only between steps.
        while (whole.size() < kPictureLimit && !cancel.requested()) {
            std::uint32_t length = kPictureStep;
            if (JFSRead(volume, inode, stream, whole.size(), buffer.data(), &length) != 0 || length == 0) break;
            length = std::min(length, kPictureStep);
            whole.insert(whole.end(), buffer.begin(), buffer.begin() + length);
            if (length < kPictureStep) break;
        }
    }
    // Without this check a cancelled read would pass a cut-off picture to the decoder.
    if (cancel.requested()) return {};
    QImage picture;
    picture.loadFromData(AsByteArray(whole));
    return picture;
}

}  // namespace

FileViewRead ReadFileView(VolumeContext* volume, std::uint32_t inode, std::uint32_t stream,
                          const CancelRequest& cancel) {
    FileViewRead read;
    std::vector<std::uint8_t> buffer(kReadSize);
    SetVolumeCancel(volume, CancelWords::Copy, false);
    if (JFSQueryInodeInfo(volume, inode, 0, &read.info) != 0) read.info = InodeInfo{};
    std::uint32_t length = kReadSize;
    read.code = JFSRead(volume, inode, stream, 0, buffer.data(), &length);
    if (read.code != 0) return read;
    length = std::min(length, kReadSize);
    read.bytes.assign(buffer.begin(), buffer.begin() + length);
    // A short first read means the file has ended. A file of 40000 bytes gives 32768, then 7232,
    // and stays complete; a full second read leaves the end unknown, so it counts as incomplete.
    if (length == kReadSize) {
        length = kReadSize;
        const std::uint32_t second = JFSRead(volume, inode, stream, kReadSize, buffer.data(), &length);
        if (second == 0 && length > 0)
            read.bytes.insert(read.bytes.end(), buffer.begin(), buffer.begin() + std::min(length, kReadSize));
        if (second != 0 || length >= kReadSize) read.complete = false;
    }
    read.picture = ReadPicture(volume, inode, stream, read, cancel);
    return read;
}

EaViewRead ReadEaView(VolumeContext* volume, std::uint64_t inode, std::uint32_t expectedSize) {
    EaViewRead read;
    const auto low = static_cast<std::uint32_t>(inode);
    const auto high = static_cast<std::uint32_t>(inode >> 32);
    if (JFSQueryInodeInfo(volume, low, high, &read.info) != 0) read.info = InodeInfo{};
    read.raw.assign(kEaBufferSize, 0);
    read.code = JFSReadEA(volume, low, high, read.raw.data());
    if (read.code != 0) {
        read.raw.clear();
        return read;
    }
    platform::ByteView raw(read.raw.data(), read.raw.size());
    // The list's first 32-bit word must equal expectedSize before it is converted. On a mismatch
    // code stays 0 and only raw is filled.
    if (raw.u32(0) == expectedSize) {
        ConvertEaList(raw, read.converted, kEaBufferSize);
        read.haveConverted = true;
    }
    return read;
}

}  // namespace nalo
