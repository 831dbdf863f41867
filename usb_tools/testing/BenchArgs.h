#pragma once

// The command line of every benchmark program, read one way for them all, as
// the scripts read theirs: --help and --version answer (status 0), anything
// the bench does not take is refused in one line that points to --help
// (status 2), both before the bench does any work. Then the bench runs in a
// scratch folder of its own under TMPDIR, which goes when it ends, stopped by
// a signal too (see BenchArgs.cpp).

#include <string>
#include <vector>

namespace vnbench {

// One thing a bench takes. An option ("--load") is followed by its value; any
// other name ("EDITS", "eager|timer") is a positional argument, taken from the
// arguments that are no option, in the order the bench lists them. Every one
// may be left out.
struct Arg {
    enum class Kind { Whole, Choice, Folder };
    std::string name;
    Kind kind = Kind::Whole;
    long least = 0;
    long most = 0;
    int* number = nullptr;
    std::string choices;  // Choice: the accepted words, "eager|timer"
    std::string* text = nullptr;
};

// A whole number from least to most.
Arg whole(std::string name, long least, long most, int& into);
// One of the words of choices ("eager|timer"); a positional's name is its choices.
Arg choice(std::string name, std::string choices, std::string& into);
// A folder for the bench's output, made (with its parents) when missing.
Arg folder(std::string name, std::string& into);

struct Usage {
    const char* name;   // the program, as it is called
    const char* about;  // --help's text after the usage line: what it measures, what each argument means
    std::vector<Arg> args;
};

// Reads the command line as described at the top; returns only when the bench
// is to run, already in its scratch folder.
void readArgs(int argc, char** argv, const Usage& usage);

// The parts of readArgs, for Google Benchmark programs (BenchArgsGoogle.h puts
// them together): the arguments that start with --benchmark_ stay in argv
// (argc counts them) for benchmark::Initialize, and --help adds what
// printMore prints; after it, refuseLeftovers refuses a --benchmark_ flag it
// did not take like any unknown option.
void readArgsKeepingBenchmarkFlags(int& argc, char** argv, const Usage& usage, void (*printMore)());
void refuseLeftovers(const Usage& usage, int argc, char** argv);

// Makes a folder under TMPDIR and runs the rest of the bench in a child
// process with TMPDIR set to it, in a process group of its own; this process
// waits, passes SIGINT, SIGTERM, SIGHUP and SIGQUIT on to that group, removes
// the folder when the child and whatever it started have ended, and ends as
// the child did (by the same signal too).
void runInScratchFolder(const char* name);

}  // namespace vnbench
