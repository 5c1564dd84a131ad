// The one sink for the diagnostic lines of the library and the readers. Lines go to
// standard output unless a host installs its own sink (a log file, a window).
#pragma once

namespace platform {

using DiagnosticSink = void (*)(const char* text);

// A sink value that drops every line without formatting it (as SIG_IGN does for signals).
inline const DiagnosticSink kDiscardDiagnostics = reinterpret_cast<DiagnosticSink>(1);

// Installs a sink; nullptr restores standard output. Returns the previous sink.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);
DiagnosticSink CurrentDiagnosticSink();

void Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
