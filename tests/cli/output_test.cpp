// Where the command line writes, and what it refuses to write: standard output and pipes (a reader
// that goes away ends the run with a message, Ctrl-C ends it at once), and view's output that would
// overwrite its logo or carry another kind's extension. Also its words for names it cannot use.
#include "bmp_writer.h"
#include "logo.h"
#include "run_program.h"
#include "syscall_trace.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Long enough for any machine: a program that has not ended by then never will.
constexpr auto SafetyNet = std::chrono::seconds(60);

// The program started in `folder` (through the command `words`, when given) with its standard output
// into a pipe of one page, and the pipe's reading end; its standard error goes to `errFile`.
struct TPiped {
    pid_t pid = -1;
    int reader = -1;
};

TPiped StartPiped(const std::vector<std::string>& arguments, const std::string& folder,
                  const std::string& errFile, std::vector<std::string> words = {PROGRAM}) {
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        return {};
    ::fcntl(out[0], F_SETPIPE_SZ, 4096); // fills at once, whatever the machine's default
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // Started with the default signal dispositions and mask, whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    TPiped piped;
    if (posix_spawnp(&piped.pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        piped.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    piped.reader = out[0];
    return piped;
}

// Waits for `pid` to end, at most SafetyNet; then kills it. The wait status, or -1 when it had to be
// killed.
int WaitOrKill(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + SafetyNet;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// The files in a folder, hidden ones included.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string Text(const std::vector<unsigned char>& bytes) {
    return {bytes.begin(), bytes.end()};
}

class Output : public ::testing::Test {
protected:
    void SetUp() override { WriteAll(dir / "a.bmp", Bmp24(NoisyPicture(200, 150))); }
    TRun Run(const std::vector<std::string>& arguments) { return RunProgram(arguments, dir.Path().string()); }

    TempDir dir;
};

} // namespace

TEST_F(Output, AReaderThatGoesAwayEndsTheRunWithAMessage) {
    // The C source is many pages: the program is still writing when the reader goes.
    const std::pair<std::string, std::string> cases[] = {
        {"-", "standard output"},
        {"/dev/stdout", "/dev/stdout"},
    };
    for (const auto& [output, shown] : cases) {
        const std::string err = dir / "err.txt";
        const TPiped piped =
            StartPiped({"convert", "--format", "c", "-o", output, "a.bmp"}, dir.Path().string(), err);
        ASSERT_GT(piped.pid, 0);
        char first[10];
        EXPECT_EQ(::read(piped.reader, first, sizeof first), static_cast<ssize_t>(sizeof first)) << output;
        ::close(piped.reader); // as `| head -c 10` does
        const int status = WaitOrKill(piped.pid);
        ASSERT_NE(status, -1) << output << ": still writing into a pipe nobody reads";
        ASSERT_TRUE(WIFEXITED(status)) << output << " ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1) << output;
        EXPECT_EQ(Text(ReadAll(err)), shown + ": the reader closed the pipe.\n");
    }
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"a.bmp", "err.txt"})); // no file "-", nothing left
}

TEST_F(Output, InterruptWhileAPipeIsFullEndsTheProcess) {
    for (const std::string output : {"-", "/dev/stdout"}) {
        const TPiped piped = StartPiped({"convert", "--format", "c", "-o", output, "a.bmp"},
                                        dir.Path().string(), dir / "err.txt");
        ASSERT_GT(piped.pid, 0);
        // Nobody reads: once the pipe holds all it can, the program is waiting in its write.
        const int capacity = ::fcntl(piped.reader, F_GETPIPE_SZ);
        int held = 0;
        const auto until = std::chrono::steady_clock::now() + SafetyNet;
        while (held < capacity && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::ioctl(piped.reader, FIONREAD, &held);
        }
        EXPECT_EQ(held, capacity) << output;
        ::kill(piped.pid, SIGINT);
        const int status = WaitOrKill(piped.pid);
        ::close(piped.reader);
        ASSERT_NE(status, -1) << output << ": Ctrl-C did not end it";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << output << " status " << status;
    }
}

TEST_F(Output, InterruptWhileAFileIsWrittenKeepsTheOldOneAndNoTemporaryFile) {
    SKIP_UNLESS_STRACE_TRACES();
    WriteAll(dir / "a.dat", {'o', 'l', 'd'});
    // strace holds up each write for a while: long enough to interrupt the one into the new file.
    const TPiped traced =
        StartPiped({"convert", "-o", "a.dat", "a.bmp"}, dir.Path().string(), dir / "err.txt",
                   {"strace", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                    "inject=write:delay_enter=2000000", PROGRAM});
    ASSERT_GT(traced.pid, 0);
    ::close(traced.reader);
    const auto writing = [&] {
        for (const std::string& name : Listing(dir.Path()))
            if (name.starts_with(".a.dat.") && name.ends_with(".tmp"))
                return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + SafetyNet;
    while (!writing() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(writing());
    pid_t program = 0;
    std::ifstream(
        ("/proc/" + std::to_string(traced.pid) + "/task/" + std::to_string(traced.pid) + "/children")
            .c_str()) >>
        program;
    ASSERT_GT(program, 0);
    ::kill(program, SIGINT);
    const int status = WaitOrKill(traced.pid); // strace ends as its program did
    ASSERT_NE(status, -1) << "Ctrl-C did not end it";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"a.bmp", "a.dat", "err.txt"}));
    EXPECT_TRUE(Text(ReadAll(dir / "a.dat")) == "old") << "the old logo was replaced";
}

TEST_F(Output, StandardOutputGetsTheBytesAFileGets) {
    struct Case {
        std::vector<std::string> toFile;
        std::string file;
        std::vector<std::string> toStandardOutput;
    };
    const Case cases[] = {
        {{"convert", "-o", "a.dat", "a.bmp"}, "a.dat", {"convert", "-o", "-", "a.bmp"}},
        // The array is named after the picture, as it is in a file named after it: a_logo.
        {{"convert", "-o", "a.c", "a.bmp"}, "a.c", {"convert", "--format", "c", "-o", "-", "a.bmp"}},
        {{"convert", "--fit", "-o", "a.png", "a.bmp"},
         "a.png",
         {"convert", "--fit", "--format=png", "-o-", "a.bmp"}},
        {{"view", "a.dat", "-o", "v.png", "--scale", "2"},
         "v.png",
         {"view", "a.dat", "-o", "-", "--scale", "2"}},
    };
    for (const Case& c : cases) {
        const TRun file = Run(c.toFile);
        ASSERT_EQ(file.status, 0) << file.err;
        const TRun out = Run(c.toStandardOutput);
        EXPECT_EQ(out.status, 0) << c.file << out.err;
        EXPECT_EQ(out.err, "");
        EXPECT_EQ(out.out, Text(ReadAll(dir / c.file))) << c.file;
        EXPECT_GT(out.out.size(), 100u) << c.file;
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "-"));
    // More pictures need a folder.
    EXPECT_EQ(Run({"convert", "-o", "-", "a.bmp", "a.dat"}).status, 2);
}

TEST_F(Output, ViewRefusesToWriteOverItsLogoOrUnderAnotherKindsName) {
    ASSERT_EQ(Run({"convert", "a.bmp"}).status, 0);
    fs::copy_file(dir.Path() / "a.dat", dir.Path() / "logo");
    fs::create_hard_link(dir.Path() / "a.dat", dir.Path() / "hard.dat");
    const auto logo = ReadAll(dir / "a.dat");
    const std::string viewUsage = "Usage: ovrix-logo-converter view LOGO [-o PNG] [--scale N]\n"
                                  "Try 'ovrix-logo-converter view --help'.\n";
    const std::string convertUsage = "Usage: ovrix-logo-converter convert [options] PICTURE...\n"
                                     "Try 'ovrix-logo-converter convert --help'.\n";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"view", "a.dat", "-o", "a.dat"},
         "view: the output a.dat is the picture a.dat; nothing was written\n" + viewUsage},
        {{"view", "logo", "-o", "./logo"},
         "view: the output ./logo is the picture logo; nothing was written\n" + viewUsage},
        {{"view", "a.dat", "-o", "hard.dat"},
         "view: the output hard.dat is the picture a.dat; nothing was written\n" + viewUsage},
        {{"view", "a.dat", "-o", "v.jpg"},
         "view: -o v.jpg names a jpg file, which view does not write\n" + viewUsage},
        {{"view", "a.dat", "-o", "v.BMP"},
         "view: -o v.BMP names a bmp file, which view does not write\n" + viewUsage},
        {{"view", "a.dat", "-o", "v.dat"},
         "view: -o v.dat names a dat file, which view does not write\n" + viewUsage},
        {{"convert", "-o", "x.jpg", "a.bmp"},
         "convert: -o x.jpg names a jpg file, which convert does not write\n" + convertUsage},
        {{"convert", "--format", "png", "-o", "x.gif", "a.bmp"},
         "convert: -o x.gif names a gif file, which convert does not write\n" + convertUsage},
    };
    const std::set<std::string> files = Listing(dir.Path());
    for (const auto& [arguments, message] : cases) {
        const TRun run = Run(arguments);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_EQ(run.err, "ovrix-logo-converter " + message);
    }
    EXPECT_EQ(Listing(dir.Path()), files);
    EXPECT_EQ(ReadAll(dir / "a.dat"), logo);
    EXPECT_EQ(ReadAll(dir / "logo"), logo);
    // PNG, or a name of no kind, is written.
    for (const std::string name : {"v.png", "v.PNG", "v", "v.out"}) {
        const TRun run = Run({"view", "a.dat", "-o", name});
        EXPECT_EQ(run.status, 0) << name << run.err;
        EXPECT_EQ(Text(ReadAll(dir / name)).substr(0, 4), "\x89PNG") << name;
    }
}

TEST_F(Output, NamesItCannotUseAreSaidInWords) {
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.dat").c_str(), 0600), 0);
    const std::string longName(300, 'n');
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"convert", "pipe.jpg"}, "pipe.jpg: not a regular file.\n"},
        {{"view", "pipe.dat", "-o", "x.png"}, "pipe.dat: not a regular file.\n"},
        {{"convert", "-o", longName + ".dat", "a.bmp"}, longName + ".dat: the name is too long.\n"},
        {{"convert", longName + ".bmp"}, longName + ".bmp: the name is too long.\n"},
        {{"view", longName + ".dat", "-o", "x.png"}, longName + ".dat: the name is too long.\n"},
    };
    for (const auto& [arguments, message] : cases) {
        const TRun run = Run(arguments);
        EXPECT_EQ(run.status, 1) << message;
        EXPECT_EQ(run.err, message);
    }
}
