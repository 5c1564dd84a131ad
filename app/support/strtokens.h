// A tokenizer over an owned copy of a text. As the path splitting of the drive dialogs
// expects, the scanning position between calls is kept per thread, not per object.
#pragma once

#include <string>

#include "t_string.h"

namespace nalo {

class strtokens {
public:
    strtokens(const char* text, const char* separators);
    // The next token, or an empty string when there are no more. Tokens are separated
    // by one or more separator characters; leading separators are skipped.
    t_string next();

private:
    bool firstCall_ = true;
    std::string text_;
    std::string separators_;
};

}  // namespace nalo
