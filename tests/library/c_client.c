/* A C11 caller of the library that includes nothing but include/: walks a volume's
 * directory tree and copies every file, as an application written in C would.
 *     c_client IMAGE
 * prints "version MAJOR.MINOR", then one line per entry (PATH, inode, size, attributes,
 * bytes copied, JFSReadAll's code), and exits 0 when every call succeeded. */
#define _POSIX_C_SOURCE 200809L /* fileno: output files are descriptors */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tessel.h"

/* Both the room offered to JFSReadDir and the mark for the end of a directory: a batch with fewer
   entries is the last. */
#define BATCH 16
/* Bounds the recursion, so a volume whose directories form a loop ends in a failure and not in a
   stack overflow. */
#define MAX_DEPTH 64

/* Counted instead of stopping at once, so the walk goes on past a failure; main turns the total
   into the exit code. */
static int failures = 0;

/* Returns the length of the copy, or -1 without a temporary file, and hands the library's code
   back through code for printing. */
static long CopyFile(VolumeContext* volume, uint32_t inode, uint32_t* code) {
    FILE* out = tmpfile();
    uint64_t blocks = 0;
    long bytes;
    if (out == NULL) {
        *code = ERROR_GEN_FAILURE;
        return -1;
    }
    *code = JFSReadAll(volume, 0, (uint32_t)fileno(out), inode, 0, &blocks);
    /* Measures what actually arrived in the file. The library writes through the descriptor, so
       stdio's own position says nothing about the length. */
    fseek(out, 0, SEEK_END);
    bytes = ftell(out);
    fclose(out);
    return bytes;
}

static void Walk(VolumeContext* volume, uint32_t directory, const char* path, int depth) {
    /* Each level of the recursion has its own batch, so listing a subdirectory cannot overwrite
       the entries still to be visited here. */
    FileEntry* batch = calloc(BATCH, sizeof(FileEntry));
    uint32_t skip = 0;
    if (batch == NULL || depth > MAX_DEPTH) {
        ++failures;
        free(batch);
        return;
    }
    for (;;) {
        /* Goes in as the room and comes back as the number of entries filled, so it is set anew
           for every call. */
        uint32_t count = BATCH;
        uint32_t code = JFSReadDir(volume, batch, directory, 0, &count, skip, 1);
        uint32_t i;
        if (code != NO_ERROR) {
            printf("%s: JFSReadDir gave %u\n", path, (unsigned)code);
            ++failures;
            break;
        }
        for (i = 0; i < count; ++i) {
            const FileEntry* entry = &batch[i];
            /* The 2 is for the slash and the final NUL: "/a" and "b" need 2 + 1 + 2 = 5 bytes for
               "/a/b". */
            size_t length = strlen(path) + strlen(entry->name) + 2;
            char* child = malloc(length);
            if (child == NULL) {
                ++failures;
                continue;
            }
            snprintf(child, length, "%s/%s", path, entry->name);
            if (entry->attributes & FILE_ATTR_DIRECTORY) {
                printf("%s\t%u\t%llu\t%u\t-\t-\n", child, (unsigned)entry->inode,
                       (unsigned long long)entry->size, (unsigned)entry->attributes);
                /* A directory that lists itself is printed but not entered, or the walk would
                   repeat it down to the depth limit. */
                if (entry->inode != directory) Walk(volume, entry->inode, child, depth + 1);
            } else {
                uint32_t copied = 0;
                long bytes = CopyFile(volume, entry->inode, &copied);
                printf("%s\t%u\t%llu\t%u\t%ld\t%u\n", child, (unsigned)entry->inode,
                       (unsigned long long)entry->size, (unsigned)entry->attributes, bytes, (unsigned)copied);
            }
            free(child);
        }
        /* A directory of exactly 16 entries takes a second call with skip 16, which gives 0 and
           ends the loop. */
        if (count < BATCH) break;
        skip += count;
    }
    free(batch);
}

int main(int argc, char** argv) {
    VolumeContext* volume;
    int32_t major = 0, minor = 0;
    uint32_t code;
    if (argc != 2) {
        fprintf(stderr, "usage: c_client IMAGE\n");
        return 2;
    }
    /* Keeps the library's messages out of the output, which is read line by line. */
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    JFSGetVersion(&major, &minor);
    printf("version %d.%d\n", (int)major, (int)minor);
    /* Zeroed, so that the context counts as unbound and JFSClose below is answered even if the
       open failed early. */
    volume = calloc(1, sizeof *volume);
    if (volume == NULL) return 1;
    code = JFSOpen(argv[1], volume);
    if (code == NO_ERROR) {
        /* Inode 2 is the root directory. Its path is empty, so its children print as "/name". */
        Walk(volume, 2, "", 0);
    } else {
        printf("JFSOpen gave %u\n", (unsigned)code);
        ++failures;
    }
    JFSClose(volume);
    free(volume);
    return failures == 0 ? 0 : 1;
}
