// What the viewers read from the volume, read on a JobThread: the first 64 KiB of a file
// (a whole picture up to 64 MiB, decoded here too) with what the volume keeps of its
// inode, and a file's extended-attribute list. The window only shows the answer.
#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

#include "cancel_request.h"
#include "volume_records.h"

namespace nalo {

struct FileViewRead {
    std::uint32_t code = 0;            // of the first read; nothing else is filled when not 0
    std::vector<std::uint8_t> bytes;   // at most 64 KiB
    bool complete = true;              // the file ends within them
    InodeInfo info{};                  // kept 0 when the volume keeps nothing more
    QImage picture;                    // null unless the bytes begin a picture Qt reads
};

// Reads `inode`'s data (or named stream `stream`) as the file viewer shows it. A cancel
// stops the picture's reading between its steps.
FileViewRead ReadFileView(VolumeContext* volume, std::uint32_t inode, std::uint32_t stream,
                          const CancelRequest& cancel);

struct EaViewRead {
    std::uint32_t code = 0;
    std::vector<std::uint8_t> raw;        // as JFSReadEA returned it; empty on an error
    std::vector<std::uint8_t> converted;  // the padded list, when the raw list has the expected size
    bool haveConverted = false;
    InodeInfo info{};
};

EaViewRead ReadEaView(VolumeContext* volume, std::uint64_t inode, std::uint32_t expectedSize);

}  // namespace nalo
