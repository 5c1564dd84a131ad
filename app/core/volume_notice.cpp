#include "volume_notice.h"

#include "tessel.h"
#include "text_format.h"

namespace nalo {

std::optional<std::string> ShortVolumeNotice(VolumeContext* volume) {
    std::uint64_t present = 0, claimed = 0;
    if (JFSQueryVolumeExtent(volume, &present, &claimed) != JTE_VOLUME_SHORT) return std::nullopt;
    using Bytes = unsigned long long;
    return FormatText("SV_VOLUME_SHORT", {static_cast<Bytes>(present), static_cast<Bytes>(claimed)}).str();
}

}  // namespace nalo
