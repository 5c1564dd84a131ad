// What a save is given (the selected records, as much of each as a save needs) and what
// it hands back (the outcome its summary shows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "saved_times.h"

namespace nalo {

struct FileRecord;

// One selected record.
struct SaveItem {
    std::uint32_t inode = 0;
    std::string name;  // as the volume stores it; made safe when a file is named after it
    std::uint64_t size = 0;
    bool directory = false;
    FileTimes times;
    // The folder a deleted file was in ("/a/b"), set only when a save of several files
    // is to recreate it under the destination; empty: the file goes into the destination.
    std::string originalFolder;
    // Percent of the data still the file's own; `partial`: the user chose to save such a
    // file all the same, zeros where another file took its data, under a name that says so.
    std::uint32_t recoverable = 100;
    bool partial = false;
    std::uint32_t stream = 0;  // a named stream's ordinal (JFSReadAll's reserved word); 0: the file's data
    bool link = false;         // a symbolic link: passed by, never written as a file
    bool onNtfs = false;       // on an NTFS volume: its root's listing leaves the volume's own files out
};

SaveItem ItemOfRecord(const FileRecord& record);

// What the selection asks for (the three cases of a save).
enum class SaveKind {
    SingleFile,  // one record that is not a directory: destination is the chosen file
    Tree,        // one directory: its tree goes into the destination folder
    Several,     // several records: one file (or tree) each in the destination folder
};
SaveKind KindOf(const std::vector<SaveItem>& items);

// A file or folder that could not be saved. `path` is relative to the destination
// folder (the file name for a single file); `keptAs` names the incomplete copy kept.
// The file in hand when the save was stopped is one, with JTE_CANCELLED.
struct SaveFailure {
    std::string path;
    std::uint32_t code = 0;
    std::string keptAs;
};

// A file saved in part: `path` as in SaveFailure, `percent` of its data kept.
struct PartialSave {
    std::string path;
    std::uint32_t percent = 0;
};

// A file or folder saved under another name than the volume's: `path` names it as the
// volume does (under the folders as they were made), `savedAs` is the name it got.
struct RenamedSave {
    std::string path;
    std::string savedAs;
    bool shortened = false;  // too long for the destination
    bool taken = false;      // the folder already held that name
};

struct SaveOutcome {
    std::uint32_t saved = 0;     // files written whole (a partial copy counts: all that is left was written)
    std::uint32_t attempted = 0; // files started (or skipped because they could not be opened)
    std::uint32_t planned = 0;   // files the save counted before it began
    bool aborted = false;
    std::vector<SaveFailure> failures;
    std::vector<PartialSave> partial;
    std::vector<RenamedSave> renamed;
    std::vector<std::string> links;       // symbolic links passed by, as paths like SaveFailure's
    std::uint32_t linksMade = 0;          // symbolic links made anew (no file: not in saved or planned)
    // After an abort, what the save did not reach (a folder with a '/' after its name),
    // the first kMostNotStarted of it; `notStartedUnlisted` counts the rest.
    std::vector<std::string> notStarted;
    std::uint32_t notStartedUnlisted = 0;
    // Whole: not stopped, nothing failed, no link passed by.
    bool complete() const { return !aborted && failures.empty() && links.empty(); }
};

inline constexpr std::size_t kMostNotStarted = 1000;

}  // namespace nalo
