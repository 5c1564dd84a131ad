// How the two console tools read their command lines: each has forms of its own ("/D=3",
// "-d2", "/s"), which become GNU options first, so that getopt_long reads every option
// one way. After "--" everything is an operand.
#pragma once

#include <getopt.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// What an argument that is none of the tool's own forms is.
enum class ArgumentKind { Option, Operand, Stray };

struct OptionForms {
    // The GNU form of one of the tool's own forms; nothing for any other argument.
    std::function<std::optional<std::string>(const std::string& argument)> longFormOf;
    std::function<ArgumentKind(const std::string& argument)> kindOf;
    // Whether a GNU option takes the next argument as its value ("-d 2", "--inode 5").
    std::function<bool(const std::string& option)> takesSeparateValue;
};

struct TranslatedLine {
    std::vector<std::string> arguments;  // the program's name, then the options in GNU form
    std::vector<std::string> operands;
    std::optional<std::string> stray;    // the first argument the tool refuses, as given
};

// Translates argv[first] .. argv[argc - 1].
inline TranslatedLine TranslateOptions(int argc, char** argv, int first, const std::string& program,
                                       const OptionForms& forms) {
    TranslatedLine line;
    line.arguments.push_back(argc > 0 ? argv[0] : program);
    for (int i = first; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            for (++i; i < argc; ++i) line.operands.push_back(argv[i]);
            break;
        }
        if (auto translated = forms.longFormOf(argument)) {
            line.arguments.push_back(*translated);
        } else {
            switch (forms.kindOf(argument)) {
            case ArgumentKind::Option: line.arguments.push_back(argument); break;
            case ArgumentKind::Operand: line.operands.push_back(argument); continue;
            case ArgumentKind::Stray: line.stray = argument; return line;
            }
        }
        if (forms.takesSeparateValue(line.arguments.back()) && i + 1 < argc) line.arguments.push_back(argv[++i]);
    }
    return line;
}

// The translated options as getopt_long reads them, its scan started afresh (optind 0)
// and its own messages off; the arguments must outlive it.
class GetoptArguments {
public:
    explicit GetoptArguments(std::vector<std::string>& arguments) {
        for (std::string& argument : arguments) vector_.push_back(argument.data());
        vector_.push_back(nullptr);
        optind = 0;
        opterr = 0;
    }
    int count() const { return static_cast<int>(vector_.size() - 1); }
    char** vector() { return vector_.data(); }
    // The argument getopt_long has just gone over.
    const char* last() const { return vector_[static_cast<std::size_t>(optind - 1)]; }
    // What getopt_long left after the options: operands.
    void takeRest(std::vector<std::string>& operands) const {
        for (int k = optind; k < count(); ++k) operands.push_back(vector_[static_cast<std::size_t>(k)]);
    }

private:
    std::vector<char*> vector_;
};

}  // namespace tools
