// tessel: readers are plug-in modules loaded by file name and bound by ordinal.
#include <dlfcn.h>

#include <string>

#include "diagnostics.h"
#include "front_end.h"
#include "module.h"
#include "reader_plugin.h"
#include "tessel.h"

namespace {

// Casting the looked-up address to the slot's own type picks the signature, and nothing checks
// that the plug-in agrees with it. On a miss the slot is left null.
template <typename Entry>
bool Take(platform::ModuleHandle module, std::uint32_t ordinal, Entry& slot) {
    slot = reinterpret_cast<Entry>(platform::QueryProcAddr(module, ordinal));
    return slot != nullptr;
}

std::uint32_t BindPlugin(const std::string& fileSystem, ReaderBinding& binding) {
    const char* moduleName = tessel::ReaderModuleFor(fileSystem);
    if (moduleName == nullptr) return JTE_FILE_UNKNOWNFS;
    platform::ModuleHandle module = nullptr;
    std::string failedName;
    if (platform::LoadModule(moduleName, reinterpret_cast<const void*>(&BindPlugin), module, failedName,
                             NALO_PLUGIN_FOLDER) != 0)
        return JTE_FILE_UNKNOWNFS;
    if (auto share = reinterpret_cast<ReaderSetDiagnosticSinkFn>(dlsym(module, READER_DIAGNOSTIC_SINK_SYMBOL))) {
        share(platform::CurrentDiagnosticSink());
    }
    bool complete = Take(module, READER_ORDINAL_OPEN, binding.open) &&
                    Take(module, READER_ORDINAL_READ, binding.read) &&
                    Take(module, READER_ORDINAL_FIND, binding.find) &&
                    Take(module, READER_ORDINAL_READ_EA, binding.readEA) &&
                    Take(module, READER_ORDINAL_CLOSE, binding.close) &&
                    Take(module, READER_ORDINAL_READ_DIR, binding.readDir) &&
                    Take(module, READER_ORDINAL_READ_ALL, binding.readAll);
    // A plug-in without the folder or share query still reads; those stay unknown.
    Take(module, READER_ORDINAL_QUERY_FOLDER, binding.queryFolder);
    Take(module, READER_ORDINAL_QUERY_RECOVERABLE, binding.queryRecoverable);
    // Without the inode query the packed dates of the entries are all there is.
    Take(module, READER_ORDINAL_QUERY_INODE_INFO, binding.queryInodeInfo);
    // Without the stream query a file shows no named streams.
    Take(module, READER_ORDINAL_QUERY_STREAMS, binding.queryStreams);
    return complete ? NO_ERROR : JTE_FILE_UNKNOWNFS;
}

}  // namespace

extern "C" TESSEL_EXPORT uint32_t JFSOpen(const char* drive, VolumeContext* volume) {
    // Built on the first call and shared by later ones, it holds nothing about a volume.
    static const tessel::ReaderSource plugins{BindPlugin, 0, false};
    return tessel::OpenVolume(drive, volume, plugins);
}
