// Binding against a library copy whose JFS plug-in lacks an entry point and which has
// no NTFS plug-in at all.
#include <gtest/gtest.h>

#include "tessel.h"
#include "test_support.h"

using testing_support::SmallVolume;

TEST(MissingReader, PluginsThatCannotBeBoundGiveUnknownFileSystem) {
    for (const char* image : {"jfs.img", "ntfs.img"}) {
        VolumeContext volume {};
        EXPECT_EQ(JFSOpen(SmallVolume(image).c_str(), &volume), JTE_FILE_UNKNOWNFS) << image;
        EXPECT_EQ(volume.binding, nullptr) << image;
        EXPECT_EQ(JFSReadEA(&volume, 2, 0, nullptr), JTE_FILE_UNKNOWNFS) << image;
        EXPECT_EQ(JFSClose(&volume), JTE_FILE_UNKNOWNFS) << image;
    }
}
