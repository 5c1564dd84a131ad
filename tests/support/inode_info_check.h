// The full-precision inode query against a volume's manifest, for every reader: each live
// entry's times to the second, its mode and link count, and nanoseconds somewhere.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "tessel.h"

namespace testing_support {

struct InodeInfoRules {
    bool folderAccessTimes = true;  // false: the manifest's walk read the folders after noting them
    bool folderLinks = true;        // false: the manifest gives folders a link count of its own
    std::uint32_t kept = INODE_INFO_TIMES;  // bits every entry has
};

inline void ExpectInodeInfoOfTheManifest(VolumeContext* volume, const fixtures::Manifest& manifest,
                                         const InodeInfoRules& rules) {
    bool someNanoseconds = false;
    for (const fixtures::Entry& entry : manifest.entries) {
        if (entry.deleted) continue;
        const bool folder = entry.type == "dir";
        InodeInfo info;
        ASSERT_EQ(JFSQueryInodeInfo(volume, entry.inode, 0, &info), 0u) << entry.path;
        EXPECT_EQ(info.kept & rules.kept, rules.kept) << entry.path;
        if (!folder || rules.folderAccessTimes) {
            EXPECT_EQ(info.access.seconds, entry.atime) << entry.path;
        }
        EXPECT_EQ(info.modification.seconds, entry.mtime) << entry.path;
        EXPECT_EQ(info.change.seconds, entry.ctime) << entry.path;
        const std::uint32_t type = folder ? 0040000u : entry.type == "symlink" ? 0120000u : 0100000u;
        EXPECT_EQ(info.mode, type | std::stoul(entry.mode, nullptr, 8)) << entry.path;
        if (!folder || rules.folderLinks) {
            EXPECT_EQ(info.linkCount, entry.nlink) << entry.path;
        }
        EXPECT_LT(info.modification.nanoseconds, 1000000000u) << entry.path;
        someNanoseconds = someNanoseconds || info.modification.nanoseconds != 0;
    }
    EXPECT_TRUE(someNanoseconds) << "the volume keeps nanoseconds; none came back";
    InodeInfo info;
    EXPECT_EQ(JFSQueryInodeInfo(volume, 2, 0, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(JFSQueryInodeInfo(volume, 0xFFFFFFF0u, 0, &info), JTE_INODE_NOT_FOUND);
    EXPECT_EQ(info.kept, 0u);
}

}  // namespace testing_support
