// Runs one of the suite's programs as a user would: arguments, text on standard input,
// and what it printed and returned.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// An exitCode of -1 means there is no exit status to report: a signal ended the program, or its
// input could not be written in full beforehand.
struct ProgramResult {
    int exitCode = -1;
    std::string out;  // standard output and standard error, in order
    std::string err;  // standard error, when it was kept apart (RunProgramApart)
};

inline std::string ContentOf(const char* path) {
    std::ifstream text(path, std::ios::binary);
    std::stringstream all;
    all << text.rdbuf();
    return all.str();
}

inline ProgramResult RunProgramWith(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::string& input, const std::vector<std::string>& environment,
                                    bool errorApart) {
    // Files rather than pipes carry the three streams, so a program that prints a lot cannot block
    // on a full pipe while this process sits in waitpid.
    char inputPath[] = "/tmp/nalo-stdin-XXXXXX";
    char outputPath[] = "/tmp/nalo-stdout-XXXXXX";
    char errorPath[] = "/tmp/nalo-stderr-XXXXXX";
    int in = mkstemp(inputPath);
    int out = mkstemp(outputPath);
    int err = mkstemp(errorPath);
    if (write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return {};
    // The child shares this descriptor's offset, which the write left at the end of the input;
    // without the rewind it would read end of file at once.
    lseek(in, 0, SEEK_SET);
    pid_t child = fork();
    if (child == 0) {
        dup2(in, 0);
        dup2(out, 1);
        // When both descriptors are duplicates of `out` they share one file offset, so the two
        // streams land in the order they were written instead of overwriting each other.
        dup2(errorApart ? err : out, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // Runs in the child only, so the test's own environment stays as it was. putenv keeps the
        // pointer itself, and the strings last until execv.
        for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit leaves out the exit handlers and buffered output
        // inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ContentOf(outputPath);
    result.err = ContentOf(errorPath);
    close(in);
    close(out);
    close(err);
    unlink(inputPath);
    unlink(outputPath);
    unlink(errorPath);
    return result;
}

inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& input = "", const std::vector<std::string>& environment = {}) {
    return RunProgramWith(program, arguments, input, environment, false);
}

// The same with standard error kept apart from standard output.
inline ProgramResult RunProgramApart(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& input = "", const std::vector<std::string>& environment = {}) {
    return RunProgramWith(program, arguments, input, environment, true);
}

}  // namespace testing_support
