// The application never prints: the diagnostic lines of the library and its readers are
// kept in a log (a bounded list in memory and, when a path is given, a file the user can
// open later) instead of reaching a terminal.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace nalo {

class DiagnosticLog {
public:
    // `path` empty: memory only. Keeps at most `lineLimit` recent lines in memory. A log
    // file that grew past `fileLimit` bytes in earlier runs is kept as `path`.old and a
    // new one begun.
    explicit DiagnosticLog(std::string path = {}, std::size_t lineLimit = 5000, std::size_t fileLimit = 1 << 20);
    ~DiagnosticLog();
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;
    void append(const char* text);
    std::vector<std::string> lines() const;
    const std::string& path() const { return path_; }

private:
    struct State;
    std::string path_;
    std::size_t lineLimit_;
    std::unique_ptr<State> state_;
};

// Installs `log` as the library's diagnostic sink (TesselSetDiagnosticSink). The log
// must outlive every later library call; passing nullptr drops the lines.
void InstallDiagnosticLog(DiagnosticLog* log);
DiagnosticLog* InstalledDiagnosticLog();

}  // namespace nalo
