// The plug-in module libntfsnalo.so.
#include "ntfs_reader.h"
#include "plugin_exports.h"

READER_PLUGIN_EXPORTS(ntfs)
