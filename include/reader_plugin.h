/* What a reader plug-in exports: its entry points by ordinal. The library finds the
 * table by the symbol name below and binds ordinals 1 to 7. */
#ifndef TESSEL_READER_PLUGIN_H
#define TESSEL_READER_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ModuleOrdinal {
    uint32_t ordinal;         /* 0 ends the table */
    void (*entry)(void);
} ModuleOrdinal;

#define MODULE_ORDINAL_TABLE_SYMBOL "ModuleOrdinalTable"

/* A plug-in may export this to take the library's diagnostic sink when it is bound. */
#define READER_DIAGNOSTIC_SINK_SYMBOL "ReaderSetDiagnosticSink"
typedef void (*ReaderSetDiagnosticSinkFn)(void (*sink)(const char* text));

/* Defined by each plug-in, ended by an entry with ordinal 0. */
__attribute__((visibility("default"))) extern const ModuleOrdinal ModuleOrdinalTable[];

enum {
    READER_ORDINAL_OPEN = 1,
    READER_ORDINAL_READ = 2,
    READER_ORDINAL_FIND = 3,
    READER_ORDINAL_READ_EA = 4,
    READER_ORDINAL_CLOSE = 5,
    READER_ORDINAL_READ_DIR = 6,
    READER_ORDINAL_READ_ALL = 7,
    READER_ORDINAL_QUERY_FOLDER = 8,
    READER_ORDINAL_QUERY_RECOVERABLE = 9,
    READER_ORDINAL_QUERY_INODE_INFO = 10,
    READER_ORDINAL_QUERY_STREAMS = 11
};

#ifdef __cplusplus
}
#endif

#endif
