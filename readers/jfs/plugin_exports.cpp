// The plug-in module libjfsnalo.so.
#include "jfs_reader.h"
#include "plugin_exports.h"

READER_PLUGIN_EXPORTS(jfs)
