// The one sink for the diagnostic lines of the library and the readers. Lines go to
// standard output (a few to standard error) unless a host installs its own sink (a log
// file, a window).
#pragma once

namespace platform {

using DiagnosticSink = void (*)(const char* text);

// A sink value that drops every line without formatting it (as SIG_IGN does for signals).
inline const DiagnosticSink kDiscardDiagnostics = reinterpret_cast<DiagnosticSink>(1);

// Installs a sink; nullptr restores standard output. Returns the previous sink.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);
DiagnosticSink CurrentDiagnosticSink();

void Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line meant for standard error: to the sink when one is installed, else to stderr.
void ErrorDiagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
