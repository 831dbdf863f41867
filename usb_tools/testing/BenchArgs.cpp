/*
 * Checks a bench's command line against a table of Arg entries that point at the caller's
 * variables, and runs the bench in a scratch folder. parse matches the words before it stores any
 * value, and a mismatch ends the process with status 2. runInScratchFolder forks: the child
 * returns to the caller with TMPDIR set to the new folder, while the parent forwards signals,
 * waits, cleans up and exits with the child's result. readArgs does both steps;
 * readArgsKeepingBenchmarkFlags only parses.
 */
#include "usb_tools/testing/BenchArgs.h"

#include <errno.h>
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vnbench {

// Only the address of the target is kept, so the variable must outlive parsing. Both bounds are
// inclusive and must fit an int, because the accepted number is narrowed to one.
Arg whole(std::string name, long least, long most, int& into)
{
    Arg a;
    a.name = std::move(name);
    a.kind = Arg::Kind::Whole;
    a.least = least;
    a.most = most;
    a.number = &into;
    return a;
}

Arg choice(std::string name, std::string choices, std::string& into)
{
    Arg a;
    a.name = std::move(name);
    a.kind = Arg::Kind::Choice;
    a.choices = std::move(choices);
    a.text = &into;
    return a;
}

Arg folder(std::string name, std::string& into)
{
    Arg a;
    a.name = std::move(name);
    a.kind = Arg::Kind::Folder;
    a.text = &into;
    return a;
}

namespace {

const char* const kBenchmarkFlag = "--benchmark_";

// The name alone decides the role: a leading "--" makes an option that takes a value, anything
// else a positional argument filled in table order.
bool isOption(const Arg& a) { return a.name.rfind("--", 0) == 0; }

// The same words as the scripts' vn_usage_error: one line, status 2.
[[noreturn]] void refuse(const Usage& usage, const std::string& what)
{
    std::fprintf(stderr, "%s: %s; see %s --help\n", usage.name, what.c_str(), usage.name);
    std::exit(2);
}

std::string valueName(const Arg& a)
{
    switch (a.kind) {
    case Arg::Kind::Whole: return "N";
    case Arg::Kind::Folder: return "DIR";
    case Arg::Kind::Choice: return a.choices;
    }
    return "VALUE";
}

void printHelp(const Usage& usage, bool benchmarkFlags, void (*printMore)())
{
    std::string line = std::string("usage: ") + usage.name;
    for (const Arg& a : usage.args)
        line += " [" + (isOption(a) ? a.name + " " + valueName(a) : a.name) + "]";
    if (benchmarkFlags)
        line += " [--benchmark_...]";
    std::printf("%s\n%s  --help, --version\n", line.c_str(), usage.about);
    if (printMore) {
        std::printf("Google Benchmark's options:\n");
        // Flushed first so that this heading stays ahead of whatever printMore writes by another
        // route.
        std::fflush(stdout);
        printMore();
    }
    std::fflush(stdout);
}

bool inChoices(const std::string& word, const std::string& choices)
{
    size_t from = 0;
    // The bound includes the size itself so that an empty last choice is still compared. For "a|b"
    // the words start at 0 and 2, and the next start, 4, ends the loop.
    while (from <= choices.size()) {
        const size_t to = std::min(choices.find('|', from), choices.size());
        if (choices.compare(from, to - from, word) == 0 && to - from == word.size())
            return true;
        from = to + 1;
    }
    return false;
}

void makeFolder(const Usage& usage, const Arg& a, const std::string& path)
{
    if (path.empty())
        refuse(usage, a.name + " needs a folder");
    // Each missing folder on the way, as mkdir -p.
    for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
        // For "/a/b" this gives "/a" and then, once no slash is found, the whole path. The search
        // starts at 1 so that a leading slash does not yield an empty part.
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            refuse(usage, "cannot make " + a.name + " folder '" + part + "': " + std::strerror(errno));
        if (at == std::string::npos)
            break;
    }
    // mkdir also reports EEXIST for a plain file, so the final path still has to be checked as a
    // directory.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        refuse(usage, a.name + " '" + path + "' is no folder");
}

void take(const Usage& usage, const Arg& a, const std::string& value)
{
    switch (a.kind) {
    case Arg::Kind::Whole: {
        char* end = nullptr;
        // strtol reports overflow only through errno and does not reset it on success, so an old
        // error would look like a bad number.
        errno = 0;
        const long n = std::strtol(value.c_str(), &end, 10);
        // The end pointer rejects trailing text such as "12x"; the range is tested on the long,
        // before narrowing.
        if (value.empty() || *end != '\0' || errno != 0 || n < a.least || n > a.most)
            refuse(usage, a.name + " takes a whole number from " + std::to_string(a.least) + " to "
                              + std::to_string(a.most) + ", not '" + value + "'");
        *a.number = int(n);
        break;
    }
    case Arg::Kind::Choice:
        if (!inChoices(value, a.choices))
            refuse(usage, "'" + value + "' is none of " + a.choices);
        *a.text = value;
        break;
    case Arg::Kind::Folder:
        makeFolder(usage, a, value);
        *a.text = value;
        break;
    }
}

// Reads argv; keeps (moves to the front, after argv[0]) the arguments that
// start with keepPrefix, when one is given, and returns how many there are.
int parse(int argc, char** argv, const Usage& usage, const char* keepPrefix, void (*printMore)())
{
    const bool keep = keepPrefix != nullptr;
    // --help and --version answer first, whatever follows, as the scripts do.
    if (argc > 1) {
        const std::string first = argv[1];
        if (first == "--help" || first == "-h") {
            printHelp(usage, keep, printMore);
            std::exit(0);
        }
        if (first == "--version") {
            std::printf("%s (kx264 project) %s\n", usage.name, VN_PROJECT_VERSION);
            std::exit(0);
        }
    }
    // Values are checked (and a folder made) only once the whole line is known good.
    std::vector<std::pair<const Arg*, std::string>> values;
    std::vector<const Arg*> positionals;
    for (const Arg& a : usage.args)
        if (!isOption(a))
            positionals.push_back(&a);
    size_t nextPositional = 0;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Kept arguments are tested before the options, so they need no table entry. A word
        // already consumed as an option's value does not reach this test.
        if (keep && arg.rfind(keepPrefix, 0) == 0) {
            // kept is never larger than i, so this overwrites only slots that have been read.
            argv[kept++] = argv[i];
            continue;
        }
        if (arg == "--help" || arg == "-h" || arg == "--version")
            refuse(usage, "'" + arg + "' comes alone");
        // A lone "-" counts as a positional argument.
        if (arg.size() > 1 && arg[0] == '-') {
            const Arg* known = nullptr;
            for (const Arg& a : usage.args)
                if (isOption(a) && a.name == arg)
                    known = &a;
            if (known == nullptr)
                refuse(usage, "unknown option '" + arg + "'");
            if (i + 1 >= argc)
                refuse(usage, arg + " needs a value (" + valueName(*known) + ")");
            // The next word is taken whatever it looks like, so "-5" can be an option's value. If
            // an option is repeated, the later value wins.
            values.emplace_back(known, argv[++i]);
            continue;
        }
        if (nextPositional >= positionals.size())
            refuse(usage, "unexpected argument '" + arg + "'");
        values.emplace_back(positionals[nextPositional++], arg);
    }
    // Folders wait for the second loop, so a bad number or choice ends the process before any
    // directory is created.
    for (const auto& [a, value] : values)
        if (a->kind != Arg::Kind::Folder)
            take(usage, *a, value);
    for (const auto& [a, value] : values)
        if (a->kind == Arg::Kind::Folder)
            take(usage, *a, value);
    // Restores the null that ends argv; kept is at most argc, whose slot exists.
    argv[kept] = nullptr;
    return kept;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Contents are visited before their folder, because a directory must be empty to be removed, and
// symbolic links are removed without being followed.
void removeTree(const std::string& dir)
{
    ::nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

double nowS()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Reaps every child left (the bench's own children come here once the bench
// has ended, this process being their subreaper); the group gets SIGTERM,
// then after a few seconds SIGKILL, so that nothing writes into the folder
// once it is removed.
void reapAll(pid_t group)
{
    ::kill(-group, SIGTERM);
    const double start = nowS();
    bool killed = false;
    for (;;) {
        // Polls without blocking so that the time limits below are still checked while children
        // run.
        const pid_t p = ::waitpid(-1, nullptr, WNOHANG);
        if (p < 0 && errno == ECHILD)
            return;
        if (p > 0)
            continue;
        if (!killed && nowS() - start > 5) {
            ::kill(-group, SIGKILL);
            killed = true;
        }
        // Gives up ten seconds after the start, so a child that cannot be reaped does not hold the
        // parent for ever.
        if (nowS() - start > 10)
            return;
        ::usleep(10000);
    }
}

}  // namespace

void readArgs(int argc, char** argv, const Usage& usage)
{
    parse(argc, argv, usage, nullptr, nullptr);
    // Runs after parsing, so refused arguments or a help request leave no scratch folder behind.
    // Only the child comes back from this call.
    runInScratchFolder(usage.name);
}

void readArgsKeepingBenchmarkFlags(int& argc, char** argv, const Usage& usage, void (*printMore)())
{
    argc = parse(argc, argv, usage, kBenchmarkFlag, printMore);
}

void refuseLeftovers(const Usage& usage, int argc, char** argv)
{
    // Meant for after the benchmark library has taken its own flags out of argv; whatever remains
    // was recognised by neither side.
    if (argc > 1)
        refuse(usage, "unknown option '" + std::string(argv[1]) + "'");
}

void runInScratchFolder(const char* name)
{
    std::string base = "/tmp";
    // A relative TMPDIR is ignored in favour of /tmp, so the path stays valid if the bench changes
    // directory.
    if (const char* t = std::getenv("TMPDIR"); t != nullptr && t[0] == '/')
        base = t;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // Short: sockets are made in it, and a socket's path holds at most 107 bytes.
    std::string pattern = base + "/vnb.XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "%s: cannot make a scratch folder in %s: %s\n", name, base.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
    const std::string dir = pattern;

    // The signals wait, blocked, until this process asks for them: none is
    // lost between the fork and the wait.
    sigset_t signals, before;
    sigemptyset(&signals);
    // SIGCHLD is waited for like the others. Its default action is restored below because an
    // inherited "ignore" would reap children automatically and lose their status.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&signals, s);
    ::signal(SIGCHLD, SIG_DFL);
    ::sigprocmask(SIG_BLOCK, &signals, &before);
    // Output still buffered at the fork would otherwise be printed by both processes.
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        std::fprintf(stderr, "%s: cannot start: %s\n", name, std::strerror(errno));
        removeTree(dir);
        std::exit(1);
    }
    // Parent and child both set the process group, so it exists whichever of them runs first.
    if (child == 0) {
        // A bench whose waiting parent was killed outright stops too.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, in which case no death signal would
        // come. The raised signal stays pending until the old mask is restored.
        if (::getppid() != parent)
            ::raise(SIGTERM);
        ::setpgid(0, 0);
        ::setenv("TMPDIR", dir.c_str(), 1);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    ::setpgid(child, child);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    int status = 0;
    for (;;) {
        siginfo_t info{};
        const int s = ::sigwaitinfo(&signals, &info);
        if (s < 0)
            continue;
        // The child leads its own group, so a terminal's Ctrl-C does not reach it directly; the
        // negative pid sends the signal to that whole group.
        if (s != SIGCHLD) {
            ::kill(-child, s);
            continue;
        }
        pid_t p = 0;
        bool ended = false;
        // Several exits can merge into one SIGCHLD, and adopted processes are reaped here too.
        // Stopping at the bench itself keeps its status from being overwritten.
        while ((p = ::waitpid(-1, &status, WNOHANG)) > 0)
            if (p == child) {
                ended = true;
                break;
            }
        if (ended)
            break;
    }
    // Stragglers go first, since they could still create files while the tree is being removed.
    reapAll(child);
    removeTree(dir);
    if (WIFSIGNALED(status)) {
        // The parent ends by the same signal, so its caller sees the real cause. If that signal
        // does not end it, the exit status is 128 plus its number, such as 130 for SIGINT.
        const int s = WTERMSIG(status);
        ::signal(s, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        ::kill(::getpid(), s);
        std::_Exit(128 + s);
    }
    // _Exit skips exit handlers and static destructors, which belong to the bench's run in the
    // child.
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace vnbench
