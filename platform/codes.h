// Platform result codes: errno mapped onto the numbering the whole suite reports,
// and the one-line texts of those codes.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Maps an errno value onto a platform code; unknown values give 31 (general failure).
std::uint32_t CodeFromErrno(int error);

// The errno last mapped to 31 on this thread, so a message can still name it.
int LastUnmappedErrno();

// The raw text of a code from the shipped message table, or false when it has none.
bool LookupSystemMessage(std::uint32_t code, std::string& text);

// One-line text of a code: the table's text with CR and LF turned into spaces and
// trailing white space removed, or "SYS%04u" for a code the table lacks.
std::string SystemMessageText(std::uint32_t code);

}  // namespace platform
