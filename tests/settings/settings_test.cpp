/*
 * Runs a probe program copied into a fresh temporary directory and checks the NUL-separated
 * records it prints: first the result of its start-up, then one answer for each query given on its
 * command line. Each test writes its own settings files beside the probe and reads back the
 * records through SettingsDir::run. The cases cover lookups through a tree of .ini files,
 * start-ups stopped by files that cannot be read, the walk order that picks which error is
 * reported, permission bits and a root that cannot be opened. readConfigFile and
 * executableFromName are also called in-process. Every test makes its own SettingsDir, so no files
 * are shared between tests.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvelt/settings.hpp"
#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"
#include "testing/temporary_folder.hpp"

using namespace orvelt;
using orvelt::testing::raised;
namespace fs = std::filesystem;

// Passed to posix_spawn so that the probe starts with the test's own environment.
extern char** environ;

namespace {

// A fresh directory holding a copy of the probe program, which finds its settings files
// beside itself.
class SettingsDir {
public:
    // The copy is named probe and sits in the root, which is where run() starts it from.
    SettingsDir() { fs::copy_file(SETTINGS_PROBE, root_ / "probe"); }

    const fs::path& root() const { return root_.path(); }

    // Missing parent directories are made first, so a path such as a/b.ini works. Binary mode
    // writes the text byte for byte with no line-ending changes, which the byte order mark case
    // relies on.
    void write(const std::string& rel, const std::string& text) const {
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel, std::ios::binary) << text;
    }

    // The probe's records: the start-up's result, then one per query. A probe that has not
    // finished by the deadline is killed and fails the test, so a start-up that hangs
    // cannot hang the suite.
    std::vector<std::string> run(const std::vector<std::string>& args) const {
        std::string exe = (root_ / "probe").string();
        // argv[0] is the probe's own path. argv holds pointers into exe and copies, so both must
        // outlive the spawn. The list ends with the null pointer that posix_spawn needs.
        std::vector<char*> argv{exe.data()};
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);

        // out[0] is the read end kept by the test; out[1] becomes the child's standard output.
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The child drops its copy of the read end, so it holds only the write end it prints to.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid;
        int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end whether or not the spawn worked. read() reports end of
        // file only when every write end is closed, and the loop below uses that to tell that the
        // probe is done.
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start the probe");
        }
        using Clock = std::chrono::steady_clock;
        // One deadline covers the whole run rather than each read, so a probe that keeps trickling
        // output still ends within 30 s.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        std::string text;
        bool finished = false;
        while (Clock::now() < deadline) {
            // Rounded up: with 0.4 ms left the timeout is 1 ms. A timeout of 0 would make poll
            // return 0 at once and end the loop as if time had run out.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd readable{out[0], POLLIN, 0};
            int ready = poll(&readable, 1, int(left.count()));
            // A poll interrupted by a signal is retried with the time still left. A timeout (0) or
            // any other error ends the loop with finished still false.
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char buffer[4096];
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // A read of 0 bytes means the probe closed its output, normally by exiting. A read
            // error other than EINTR also ends the loop here.
            if (n <= 0) {
                finished = true;
                break;
            }
            text.append(buffer, n);
        }
        close(out[0]);
        // The kill comes before waitpid so that waitpid can reap a probe that would otherwise keep
        // running.
        if (!finished) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "the probe did not finish within 30 s";
        }
        int status;
        waitpid(pid, &status, 0);
        // The exit status is checked only after a normal finish; a killed probe has already added
        // its own failure.
        EXPECT_TRUE(!finished || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

        std::vector<std::string> records;
        // Splits the output at each NUL. Text after the last NUL is dropped, so every record must
        // end with one: "loaded\0" "3\0" gives {"loaded", "3"}.
        for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            records.push_back(text.substr(start, end - start));
        return records;
    }

private:
    orvelt::testing::TemporaryFolder root_{"settings"};
};

// Shared contents for settings.ini. They hold a key before any header, a comment, number prefixes
// such as 007x, a quoted value, several nan and inf spellings, a key given twice, a value one past
// the int64 maximum and a key with no value.
const char* const settingsIni =
    "fps = 60\n"
    "[player]\n"
    "life = 3 # lives\n"
    "maxspeed = 2.5e1\n"
    "[enemy]\n"
    "count = 007x\n"
    "speed = 1e+5\n"
    "quoted = \"1e+5\"\n"
    "name = abc\n"
    "nanv = nan\n"
    "infv = INF\n"
    "ninf = -inf\n"
    "infinity = infinity\n"
    "twice = 1\n"
    "twice = 2\n"
    "big = 9223372036854775808\n"
    "[video]\n"
    "fullscreen\n";

// The expected text is either the value the probe prints or the text of the error it reports, in
// the form "Kind: message".
struct Query {
    std::string query;
    std::string expected;
};

// The expected records show how namespaces are formed. A file's path relative to the root, without
// .ini, is queried with dots, so a/b.ini answers a.b.section.key. Keys before any header are
// reached with an empty section, as in settings.fps.
TEST(Settings, LookupsInATreeOfFiles) {
    SettingsDir dir;
    const std::string root = dir.root().string();
    dir.write("settings.ini", settingsIni);
    dir.write("a/b.ini", "[section]\nkey = 5\n");
    dir.write("b.INI", "[s]\nk = 1\n");
    // A directory named c.ini is walked into, so its file is listed as c.ini/x, and c.ini itself
    // is not read as a settings file.
    dir.write("c.ini/x.ini", "k = 1\n");
    dir.write("elsewhere/e.ini", "[s]\nk = 1\n");
    // d.ini links to settings.ini and linkdir links to elsewhere. The records show that neither
    // link is followed, while elsewhere/e is reached directly.
    fs::create_symlink("settings.ini", dir.root() / "d.ini");
    fs::create_directory_symlink("elsewhere", dir.root() / "linkdir");
    // A dotted file name is listed as my.game in namespaces, but the query is reported as
    // my/game.video.fps and is not found, so dots cannot reach this file.
    dir.write("my.game.ini", "[video]\nfps = 30\n");
    dir.write("bom.ini", "\xEF\xBB\xBF" "first = 1\n");
    // The line "= 2" is a syntax error. As the ini tests show, parsing stops there, so above is
    // kept and below is lost.
    dir.write("broken.ini", "above = 1\n= 2\nbelow = 3\n");
    // "fps =" takes the next word, speed, as its value across the line break. Then "= 2" is a
    // syntax error, so after never appears.
    dir.write("lines.ini", "[video]\nfps =\nspeed = 2\nafter = 1\n");

    // Worked case: in speed = 1e+5 the bare word stops at +, so the stored value is 1e, and its
    // number prefix 1 gives 1.0. The quoted form keeps 1e+5 and gives 100000.0. count = 007x gives
    // 7 from its prefix, and twice gives the later 2.
    const std::vector<Query> queries = {
        {"i:settings.player.life", "3"},
        {"f:settings.player.life", "3.0"},
        {"i:settings.fps", "60"},
        {"i:a.b.section.key", "5"},
        {"i:b.s.k", "Exception: Settings b.s.k was not found"},
        {"i:d.player.life", "Exception: Settings d.player.life was not found"},
        {"i:linkdir.e.s.k", "Exception: Settings linkdir/e.s.k was not found"},
        {"i:elsewhere.e.s.k", "1"},
        {"i:life", "Exception: Setting with name life has no namespace"},
        {"f:life", "Exception: Setting with name life has no namespace"},
        {"i:my.game.video.fps", "Exception: Settings my/game.video.fps was not found"},
        {"i:nosuchfile.player.life", "Exception: Settings nosuchfile.player.life was not found"},
        {"i:nosuchfile.fps", "Exception: Settings nosuchfile..fps was not found"},
        {"i:settings.player.nokey", "Exception: Unable to parse int from settings settings.player.nokey: "},
        {"i:settings.nosection.life", "Exception: Unable to parse int from settings settings.nosection.life: "},
        {"f:settings.player.maxspeed", "25.0"},
        {"f:settings.enemy.name", "Exception: Unable to parse float from settings settings.enemy.name: abc"},
        {"i:settings.enemy.name", "Exception: Unable to parse int from settings settings.enemy.name: abc"},
        {"i:settings.enemy.count", "7"},
        {"f:settings.enemy.speed", "1.0"},
        {"f:settings.enemy.quoted", "100000.0"},
        {"f:settings.enemy.nanv", "nan"},
        {"f:settings.enemy.infv", "inf"},
        {"f:settings.enemy.ninf", "-inf"},
        {"f:settings.enemy.infinity",
         "Exception: Unable to parse float from settings settings.enemy.infinity: infinity"},
        {"i:settings.enemy.twice", "2"},
        {"i:settings.enemy.big", "ValueError: Parsed integer outside of valid range"},
        {"i:settings.video.fullscreen", "Exception: Unable to parse int from settings settings.video.fullscreen: "},
        {"s:fps|video|lines", "speed"},
        {"i:lines.video.after", "Exception: Unable to parse int from settings lines.video.after: "},
        {"i:broken.above", "1"},
        {"i:broken.below", "Exception: Unable to parse int from settings broken..below: "},
        {"i:bom.first", "1"},
        {"s:life|player|settings", "3"},
        {"s:nokey|player|settings", ""},
        {"s:life|player|nosuchfile", "Exception: Settings nosuchfile.player.life was not found"},
        {"root", root},
        {"file:levels/first", root + "/levels/first.ini"},
        {"namespaces", "a/b bom broken c.ini/x elsewhere/e lines my.game settings"},
        {"filter", "lvlWarn"},
        {"update", "false"},
    };
    std::vector<std::string> args;
    for (const Query& q : queries) args.push_back(q.query);
    // All queries go to one probe run, so they all see the same loaded state.
    std::vector<std::string> records = dir.run(args);

    // One record for the start-up plus one per query. It is asserted first so that the indexed
    // loop cannot read past the end.
    ASSERT_EQ(records.size(), queries.size() + 1);
    EXPECT_EQ(records[0], "loaded");
    for (size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(records[i + 1], queries[i].expected) << queries[i].query;
}

// Binds a socket at the path: a file that no one, not even root, can open.
void makeSocket(const fs::path& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string p = path.string();
    // sun_path must hold the path and a terminating NUL. The zeroed address supplies that NUL, so
    // the path must be strictly shorter than the field.
    ASSERT_LT(p.size(), sizeof address.sun_path);
    p.copy(address.sun_path, p.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing the descriptor leaves the socket entry in the directory, which is what the tests
    // need.
    close(fd);
}

// A character device that reads as empty at once, so that a walk which still read it would
// neither hang nor fill memory. Making one needs privileges and a file system that allows
// device files; false when this one does not.
bool makeNullDevice(const fs::path& path) {
    struct statvfs fileSystem;
    // A file system flagged ST_NODEV refuses device nodes, so false is returned before trying. A
    // failing statvfs is treated the same way.
    if (statvfs(path.parent_path().c_str(), &fileSystem) != 0 || (fileSystem.f_flag & ST_NODEV)) return false;
    // mknod also fails without the privilege to make devices, and that failure is returned as
    // false too.
    return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
}

// Each case makes bad.ini a different kind of non-regular file next to a valid settings.ini. The
// start-up record must be the error for bad.ini, and the later records show how the rest of the
// state was left.
TEST(Settings, ASettingsFileThatCannotBeReadStopsTheStartUp) {
    struct Case {
        std::string what;
        bool (*make)(const fs::path&);
        std::string error;  // after the kind, before the path
        std::string after;  // after the path
    };
    const Case cases[] = {
        {"socket", [](const fs::path& p) { makeSocket(p); return true; }, "IOError: cannot open: ", ""},
        // Opening a FIFO for reading waits for a writer; reading a device may never end.
        {"fifo", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; }, "IOError: cannot read: ",
         ": not a regular file"},
        {"character device", makeNullDevice, "IOError: cannot read: ", ": not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsDir dir;
        dir.write("settings.ini", settingsIni);
        const fs::path bad = dir.root() / "bad.ini";
        // Only mkfifo is required to work. A device may be refused on this machine, and the case
        // is then skipped with a note. Socket failures are reported by makeSocket's own
        // assertions.
        if (!c.make(bad)) {
            ASSERT_NE(c.what, "fifo") << "mkfifo failed";
            std::printf("[  NOTE    ] no %s here: case skipped\n", c.what.c_str());
            continue;
        }
        std::vector<std::string> records = dir.run({"i:settings.player.life", "filter"});
        // Three records: the start-up error, then one answer for each of the two queries.
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0], c.error + bad.string() + c.after);
        // Nothing was kept and the filter was left as it was.
        EXPECT_EQ(records[1], "Exception: Settings settings.player.life was not found");
        EXPECT_EQ(records[2], "lvlAll");
    }
}

// Which error the start-up reports follows the walk: the files directly in a directory
// first, then its subdirectories, the last one listed walked first.
TEST(Settings, TheFirstErrorIsTheFirstInTheWalk) {
    SettingsDir dir;
    dir.write("settings.ini", settingsIni);
    // Each subdirectory holds a FIFO, which cannot be read as a settings file, so whichever
    // subdirectory the walk enters first decides the error.
    for (const char* sub : {"one", "two", "three"}) {
        fs::create_directory(dir.root() / sub);
        ASSERT_EQ(mkfifo((dir.root() / sub / "f.ini").c_str(), 0644), 0);
    }
    // A bad file directly in the root is reported before the FIFOs in any subdirectory.
    makeSocket(dir.root() / "bad.ini");
    EXPECT_EQ(dir.run({}).at(0), "IOError: cannot open: " + (dir.root() / "bad.ini").string());

    fs::remove(dir.root() / "bad.ini");
    // The expected subdirectory is taken from the same listing order, as the last directory
    // listed, rather than assuming any fixed order of one, two and three.
    fs::path lastListed;
    for (const auto& entry : fs::directory_iterator(dir.root()))
        if (entry.is_directory()) lastListed = entry.path();
    EXPECT_EQ(dir.run({}).at(0), "IOError: cannot read: " + (lastListed / "f.ini").string() + ": not a regular file");
}

// The probe gives up its privileges first, so that the permission bits hold also for root.
TEST(Settings, PermissionsDenied) {
    SettingsDir dir;
    dir.write("settings.ini", settingsIni);
    dir.write("closed/z.ini", "k = 1\n");
    dir.write("open/deeper/y.ini", "[s]\nk = 2\n");
    dir.write("open/x.ini", "[s]\nk = 3\n");
    // With no permission bits the owner can neither list nor enter closed.
    fs::permissions(dir.root() / "closed", fs::perms::none);
    // A subdirectory that cannot be opened is skipped and the walk goes on past it, also
    // into the subdirectories of those listed beside it.
    EXPECT_EQ(dir.run({"--obey-permissions", "namespaces", "i:open.deeper.y.s.k", "i:open.x.s.k"}),
              (std::vector<std::string>{"loaded", "open/deeper/y open/x settings", "2", "3"}));

    // A file that can be listed but not opened is handled differently from an unopenable
    // directory: it stops the start-up with an IOError.
    dir.write("unreadable.ini", "k = 1\n");
    fs::permissions(dir.root() / "unreadable.ini", fs::perms::none);
    EXPECT_EQ(dir.run({"--obey-permissions"})[0],
              "IOError: cannot open: " + (dir.root() / "unreadable.ini").string());
}

TEST(Settings, ARootThatCannotBeOpenedIsAnOSError) {
    SettingsDir dir;
    dir.write("settings.ini", settingsIni);
    // With this probe option the start-up reports the root as missing, with the root path as the
    // extra info, and the filter stays lvlAll.
    std::vector<std::string> records = dir.run({"--remove-own-dir", "filter"});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], "OSError: No such file or directory\nAdditional info: " + dir.root().string());
    EXPECT_EQ(records[1], "lvlAll");
}

TEST(Settings, ReadConfigFileFailures) {
    SettingsDir dir;
    const std::string missing = (dir.root() / "missing.ini").string();
    const std::string directory = dir.root().string();
    // A missing file fails when opened. A directory opens but is refused as not a regular file,
    // the same split as the socket and FIFO cases above.
    EXPECT_EQ(raised([&] { readConfigFile(missing); }), "IOError: cannot open: " + missing);
    EXPECT_EQ(raised([&] { readConfigFile(directory); }),
              "IOError: cannot read: " + directory + ": not a regular file");
}

TEST(Settings, ExecutableFromName) {
    SettingsDir dir;
    const std::string bin = dir.root().string();
    dir.write("prog", "");
    fs::create_directories(dir.root() / "first" / "prog");
    const std::string first = (dir.root() / "first").string();
    struct Case {
        std::string name, searchPath, expected;
    };
    // The search entries are tried in order. /nonexistent is passed over, and so is first, whose
    // prog is a directory, so the empty file prog in bin is found. A trailing slash is not
    // doubled. When nothing matches, or the name holds a slash, the name comes back unchanged.
    const Case cases[] = {
        {"prog", "/nonexistent:" + first + ":" + bin, bin + "/prog"},
        {"prog", first + ":" + bin + "/", bin + "/prog"},
        {"prog", first, "prog"},
        {"missing", bin, "missing"},
        {"sub/prog", bin, "sub/prog"},
        {"/abs/prog", bin, "/abs/prog"},
    };
    for (const Case& c : cases) EXPECT_EQ(executableFromName(c.name, c.searchPath), c.expected) << c.name;
}

}  // namespace
