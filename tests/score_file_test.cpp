// The score file: creation, whole loads, one-level writes in place that a kill never tears, the
// wait for a peer's lock, and the files it meets in the wild (short, long, unterminated, linked,
// in a read-only directory, not a file at all, and the player's own files that only look like
// it: those are never written).
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "console/files.h"
#include "host/posix_files.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "scores/score_file.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<unsigned char>;
using score_table = TAB_POLOZKA[score_levels][score_entries];

const bytes default_record = {0x20, 0x42, 0x20, 0x52, 0x20, 0x49, 0x20, 0x58, 0x00,
                              0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x39, 0x3A,
                              0x35, 0x39, 0x3A, 0x35, 0x39, 0x2E, 0x39, 0x00};

bytes read_bytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const char* name, const bytes& content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
}

bytes default_file() {
    bytes file;
    for (int i = 0; i < 80; ++i)
        file.insert(file.end(), default_record.begin(), default_record.end());
    return file;
}

// A file whose every byte tells where it sits, so any byte moved or rewritten shows.
bytes patterned_file(std::size_t size, unsigned char salt) {
    bytes file(size);
    for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<unsigned char>(i * 7 + salt);
    return file;
}

// A score table as a file holds it, every byte telling where it sits: each name and time of
// printable characters up to its terminator, and after the terminators bytes of any value,
// which travel with their records. Past 80 records, anything.
bytes table_file(std::size_t size, unsigned char salt) {
    bytes file = patterned_file(size, salt);
    for (std::size_t r = 0; r < 80 && r * 26 < size; ++r) {
        for (std::size_t i = 0; i < 26 && r * 26 + i < size; ++i) {
            unsigned char& b = file[r * 26 + i];
            const std::size_t end_of_name = 1 + (r + salt) % 14; // 1..14 characters
            const std::size_t end_of_time = 16 + 1 + (r + salt) % 8;
            if (i < end_of_name || (i >= 16 && i < end_of_time))
                b = static_cast<unsigned char>(33 + b % 94);
            if (i == end_of_name || i == end_of_time) b = 0;
        }
    }
    return file;
}

// A table whose every name and time is `c` repeated, ended within its field.
void fill_table(score_table& table, char c) {
    std::memset(table, c, sizeof table);
    for (auto& row : table)
        for (auto& entry : row) entry.name[9] = entry.time[6] = '\0';
}

bytes table_bytes(const score_table& table) {
    const auto* first = reinterpret_cast<const unsigned char*>(table);
    return bytes(first, first + sizeof(score_table));
}

bytes entry_bytes(const TAB_POLOZKA& entry) {
    const auto* first = reinterpret_cast<const unsigned char*>(&entry);
    return bytes(first, first + sizeof entry);
}

std::vector<std::string> directory_listing() {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(".")) names.push_back(item.path().filename());
    return names;
}

mode_t permission_bits(const char* name) {
    struct stat status {};
    EXPECT_EQ(::stat(name, &status), 0);
    return status.st_mode & 07777;
}

// Runs `action` in a child process and returns its result.
template <typename Action> int in_a_child(Action action) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(action() + 100);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) - 100 : -1000;
}

// Runs `action` in a child process as an ordinary user (root reads and writes everything, so a
// permission test run as root drops to "nobody" first) and returns its result.
template <typename Action> int as_ordinary_user(Action action) {
    pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(1);
        ::_exit(action() + 100);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) - 100 : -1000;
}

class ScoreFile : public ::testing::Test {
  protected:
    scratch_dir scratch_{"tumbo-scores"};
    score_table table_{};
};

TEST_F(ScoreFile, FirstLoadCreatesEightyDefaultRecords) {
    ASSERT_EQ(nacitaj_tabulku(table_), 0);
    EXPECT_EQ(read_bytes("tumbo.tab"), default_file());
    EXPECT_EQ(table_bytes(table_), default_file());
    EXPECT_EQ(directory_listing(), std::vector<std::string>{"tumbo.tab"});
}

TEST_F(ScoreFile, LoadTakesRecordsByteForByteAndLeavesTheFileAlone) {
    bytes original = patterned_file(2080, 0);
    for (std::size_t r = 0; r < 80; ++r) { // give every field a terminator
        original[r * 26 + 15] = 0;
        original[r * 26 + 25] = 0;
    }
    write_bytes("tumbo.tab", original);
    ASSERT_EQ(nacitaj_tabulku(table_), 0);
    EXPECT_EQ(table_bytes(table_), original);
    EXPECT_EQ(read_bytes("tumbo.tab"), original);
}

// Writing level L changes only its 260 bytes; the other blocks come from the file as it is at
// that moment, even where the caller's copy differs.
TEST_F(ScoreFile, WriteReplacesOnlyThatLevelsBlock) {
    for (std::int16_t level : {1, 3, 8}) {
        SCOPED_TRACE(level);
        const bytes original = table_file(2080, 3);
        write_bytes("tumbo.tab", original);
        ASSERT_EQ(nacitaj_tabulku(table_), 0);
        std::memset(table_, 'x', sizeof table_);
        for (auto& row : table_)
            for (auto& entry : row) entry.name[3] = '\0';

        ASSERT_EQ(zapis_tabulku(level, table_), 0);
        bytes expected = original;
        std::size_t start = static_cast<std::size_t>(level - 1) * 260;
        std::memcpy(expected.data() + start, table_[level - 1], 260);
        EXPECT_EQ(read_bytes("tumbo.tab"), expected);
        EXPECT_EQ(directory_listing(), std::vector<std::string>{"tumbo.tab"});
    }
}

TEST_F(ScoreFile, WriteToAMissingFileCreatesNothing) {
    ASSERT_EQ(nacitaj_tabulku(table_), 0);
    ASSERT_EQ(::unlink("tumbo.tab"), 0);
    EXPECT_EQ(zapis_tabulku(2, table_), -1);
    EXPECT_TRUE(directory_listing().empty());
}

// What a write of level 3 over `original` must leave: that block changed, every other byte,
// those past 2080 included, as it was.
bytes after_level_3_write(bytes original, const score_table& table) {
    if (original.size() < 2080) original.resize(2080);
    std::memcpy(original.data() + 520, table[2], 260);
    return original;
}

ino_t inode_of(const char* name) {
    struct stat status {};
    return ::stat(name, &status) == 0 ? status.st_ino : 0;
}

// One kind of file found under the name "tumbo.tab", loaded and then written (level 3) by an
// ordinary user.
struct hostile_case {
    const char* what;
    void (*set_up)(const bytes& original);
    int load_result;
    int write_result;
    const char* shows_scores; // the name through which the file's scores must show after
};

void PrintTo(const hostile_case& c, std::ostream* os) {
    *os << c.what;
}

const hostile_case hostile_cases[] = {
    {"a read-only directory",
     [](const bytes& original) {
         write_bytes("tumbo.tab", original);
         ::chmod("tumbo.tab", 0666);
         ::chmod(".", 0555);
     },
     0, 0, "tumbo.tab"},
    {"a symbolic link into a read-only directory",
     [](const bytes& original) {
         ::mkdir("shared", 0755);
         write_bytes("shared/scores", original);
         ::chmod("shared/scores", 0666);
         ::chmod("shared", 0555);
         ::symlink("shared/scores", "tumbo.tab");
     },
     0, 0, "shared/scores"},
    {"a hard link",
     [](const bytes& original) {
         write_bytes("other.tab", original);
         ::chmod("other.tab", 0666);
         ::link("other.tab", "tumbo.tab");
     },
     0, 0, "other.tab"},
    {"a file longer than 2080 bytes",
     [](const bytes&) {
         write_bytes("tumbo.tab", table_file(3000, 2));
         ::chmod("tumbo.tab", 0666);
     },
     0, 0, "tumbo.tab"},
    {"an empty file, a first creation cut short",
     [](const bytes&) {
         write_bytes("tumbo.tab", {});
         ::chmod("tumbo.tab", 0666);
     },
     0, 0, "tumbo.tab"},
    {"a FIFO", [](const bytes&) { ::mkfifo("tumbo.tab", 0666); }, -2, -1, nullptr},
    {"a link to a device", [](const bytes&) { ::symlink("/dev/zero", "tumbo.tab"); }, -2, -1,
     nullptr},
};

class HostileFile : public testing::TestWithParam<hostile_case> {
  protected:
    scratch_dir scratch_{"tumbo-hostile"};
};

// No open blocks, nothing but the level's block changes, and the file stays what it was: the
// same inode behind every link, its mode, its bytes past 2080.
TEST_P(HostileFile, IsReadAndWrittenInPlaceOrRefusedAtOnce) {
    const hostile_case& c = GetParam();
    ASSERT_EQ(::chmod(".", 0777), 0);
    const bytes original = table_file(2080, 6);
    c.set_up(original);
    const bytes before = c.shows_scores ? read_bytes(c.shows_scores) : bytes{};
    const ino_t inode = c.shows_scores ? inode_of(c.shows_scores) : 0;
    const auto listing = directory_listing();

    const int results = as_ordinary_user([] {
        score_table table{};
        const int load = nacitaj_tabulku(table);
        std::memset(table[2], 'n', 260);
        const int write = zapis_tabulku(3, table);
        return (load + 2) * 4 + (write + 2); // each -2..0
    });
    ::chmod(".", 0777);
    EXPECT_EQ(results / 4 - 2, c.load_result);
    EXPECT_EQ(results % 4 - 2, c.write_result);
    EXPECT_EQ(directory_listing(), listing);
    if (c.shows_scores == nullptr) return;

    score_table written{};
    std::memset(written[2], 'n', 260);
    const bytes start = before.empty() ? default_file() : before;
    EXPECT_EQ(read_bytes(c.shows_scores), after_level_3_write(start, written));
    EXPECT_EQ(inode_of(c.shows_scores), inode);
    EXPECT_EQ(permission_bits(c.shows_scores), 0666u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileFile, testing::ValuesIn(hostile_cases),
                         [](const testing::TestParamInfo<hostile_case>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The player's own files under or beside the name "tumbo.tab" (a game folder may bring a link
// into them): a win's write changes none of them, renames none and removes none. Only a score
// table is written, and only the score file itself.
struct lookalike_case {
    const char* what;
    void (*set_up)();
    int write_result;
    std::vector<const char*> players_files; // each must keep its bytes
};

void PrintTo(const lookalike_case& c, std::ostream* os) {
    *os << c.what;
}

bytes text_file(std::size_t size) {
    const std::string line = "alias ll='ls -l --color=auto'\nexport EDITOR=vi\n";
    bytes file;
    while (file.size() < size) file.insert(file.end(), line.begin(), line.end());
    file.resize(size);
    return file;
}

const lookalike_case lookalike_cases[] = {
    {"backups named after it",
     [] {
         write_bytes("tumbo.tab", default_file());
         write_bytes("tumbo.tab.backup", table_file(2080, 1));
         write_bytes("tumbo.tab.202412", text_file(100));
         write_bytes("tumbo.tab.Ab12Yz", text_file(30));
     },
     0,
     {"tumbo.tab.backup", "tumbo.tab.202412", "tumbo.tab.Ab12Yz"}},
    {"backups beside the target of its link",
     [] {
         ::mkdir("shared", 0755);
         write_bytes("shared/scores", default_file());
         write_bytes("shared/scores.backup", text_file(200));
         write_bytes("shared/notes.txt.old001", text_file(50));
         ::symlink("shared/scores", "tumbo.tab");
     },
     0,
     {"shared/scores.backup", "shared/notes.txt.old001"}},
    {"a link into a text file",
     [] {
         write_bytes(".bashrc", text_file(260));
         ::symlink(".bashrc", "tumbo.tab");
     },
     -3,
     {".bashrc"}},
    {"a link into a long text file",
     [] {
         write_bytes("notes.txt", text_file(5000));
         ::symlink("notes.txt", "tumbo.tab");
     },
     -3,
     {"notes.txt"}},
    {"a hard link to a text file",
     [] {
         write_bytes("notes.txt", text_file(2080));
         ::link("notes.txt", "tumbo.tab");
     },
     -3,
     {"notes.txt"}},
    {"a short text file", [] { write_bytes("tumbo.tab", text_file(5)); }, -3, {"tumbo.tab"}},
    {"a link into a program",
     [] {
         write_bytes("program", read_bytes("/bin/true"));
         ::symlink("program", "tumbo.tab");
     },
     -3,
     {"program"}},
    {"a score table with a name in other characters",
     [] {
         bytes file = default_file();
         file[26 * 5 + 1] = 0xE9;
         write_bytes("tumbo.tab", file);
     },
     -3,
     {"tumbo.tab"}},
};

class Lookalike : public testing::TestWithParam<lookalike_case> {
  protected:
    scratch_dir scratch_{"tumbo-lookalike"};
};

TEST_P(Lookalike, IsNeverWrittenRenamedOrRemoved) {
    const lookalike_case& c = GetParam();
    c.set_up();
    std::vector<bytes> before;
    for (const char* name : c.players_files) before.push_back(read_bytes(name));
    const auto listing = directory_listing();

    score_table table{};
    ASSERT_EQ(nacitaj_tabulku(table), 0);
    std::memcpy(table[2][0].name, "Won\0", 4);
    EXPECT_EQ(zapis_tabulku(3, table), c.write_result);
    for (std::size_t i = 0; i < c.players_files.size(); ++i)
        EXPECT_EQ(read_bytes(c.players_files[i]), before[i]) << c.players_files[i];
    EXPECT_EQ(directory_listing(), listing);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Lookalike, testing::ValuesIn(lookalike_cases),
                         [](const testing::TestParamInfo<lookalike_case>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A link whose target is missing is not followed to make a file there.
TEST_F(ScoreFile, ALinkToNothingMakesNoFile) {
    ASSERT_EQ(::symlink("somewhere.txt", "tumbo.tab"), 0);
    EXPECT_EQ(nacitaj_tabulku(table_), -1);
    EXPECT_FALSE(fs::exists("somewhere.txt"));
    EXPECT_EQ(directory_listing(), std::vector<std::string>{"tumbo.tab"});
}

// Runs `action` in a child process that is killed at the system call numbered `kill_at` of the
// file services (counted from 1); true when the action finished before that call came.
int calls_until_kill = 0;
template <typename Action> bool finishes_unless_killed_at(int kill_at, Action action) {
    pid_t child = ::fork();
    if (child == 0) {
        calls_until_kill = kill_at;
        test_seam::set_file_step_hook([](const char*) {
            if (--calls_until_kill == 0) ::kill(::getpid(), SIGKILL);
            return true;
        });
        action();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A kill before every system call of a write (and so after each one) leaves the old file or
// the new one, and the next write succeeds; no other file is made or removed (not even one
// named like the temporary copies an earlier version of the program made).
TEST_F(ScoreFile, KillAtEveryStepOfAWriteLeavesAWholeFile) {
    const bytes original = table_file(2080, 7);
    score_table table{};
    fill_table(table, 'k');
    bytes written = original;
    std::memcpy(written.data() + 4 * 260, table[4], 260);
    bool finished = false;
    for (int step = 1; !finished; ++step) {
        SCOPED_TRACE(step);
        ASSERT_LT(step, 50) << "the write never finished";
        write_bytes("tumbo.tab", original);
        write_bytes("tumbo.tab.Ab12Yz", patterned_file(100, 1));
        finished = finishes_unless_killed_at(step, [&] { zapis_tabulku(5, table); });
        const bytes after = read_bytes("tumbo.tab");
        EXPECT_TRUE(after == original || after == written);

        score_table next{};
        fill_table(next, 'm');
        ASSERT_EQ(zapis_tabulku(1, next), 0);
        bytes expected = after;
        std::memcpy(expected.data(), next[0], 260);
        EXPECT_EQ(read_bytes("tumbo.tab"), expected);
        EXPECT_EQ(directory_listing().size(), 2u);
        EXPECT_EQ(read_bytes("tumbo.tab.Ab12Yz"), patterned_file(100, 1));
    }
}

// The same for the first creation: whatever a kill leaves, the next load gives the defaults
// and a whole default file.
TEST_F(ScoreFile, KillAtEveryStepOfTheFirstCreationLeavesAUsableFile) {
    bool finished = false;
    for (int step = 1; !finished; ++step) {
        SCOPED_TRACE(step);
        ASSERT_LT(step, 50) << "the creation never finished";
        ::unlink("tumbo.tab");
        finished = finishes_unless_killed_at(step, [] {
            score_table table{};
            nacitaj_tabulku(table);
        });
        ASSERT_EQ(nacitaj_tabulku(table_), 0);
        EXPECT_EQ(table_bytes(table_), default_file());
        EXPECT_EQ(read_bytes("tumbo.tab"), default_file());
    }
}

// A failed write is reported and leaves the old file as it was.
TEST_F(ScoreFile, FailedWriteIsReportedAndLeavesTheOldFile) {
    const bytes original = table_file(2080, 9);
    write_bytes("tumbo.tab", original);
    std::memset(table_, 'y', sizeof table_);
    test_seam::set_file_step_hook([](const char* call) { return std::strcmp(call, "write") != 0; });
    EXPECT_EQ(zapis_tabulku(4, table_), -2);
    test_seam::set_file_step_hook(nullptr);
    EXPECT_EQ(read_bytes("tumbo.tab"), original);
    EXPECT_EQ(directory_listing(), std::vector<std::string>{"tumbo.tab"});
}

// A file size limit (ulimit -f) below the block to write: the write fails as a write does,
// before a byte goes, and the process is not killed by SIGXFSZ.
TEST_F(ScoreFile, AFileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
    const bytes original = table_file(2080, 4);
    write_bytes("tumbo.tab", original);
    fill_table(table_, 'u');
    const int results = in_a_child([&] {
        const rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 50;
        score_table table{};
        if (nacitaj_tabulku(table) != 0) return 40;
        fill_table(table, 'u');
        return (zapis_tabulku(1, table) + 2) * 4 + (zapis_tabulku(8, table) + 2);
    });
    EXPECT_EQ(results, 2 * 4 + 0) << "level 1 lies under the limit, level 8 beyond it";
    bytes expected = original;
    std::memcpy(expected.data(), table_[0], 260);
    EXPECT_EQ(read_bytes("tumbo.tab"), expected);
}

// A peer that holds the lock (here another open of the file, which flock treats like another
// process) is waited for as long as it takes, in the program's own delays: after a second the
// player is told, and once the peer lets go the write is made.
int lock_tries = 0;
int peer_fd = -1;
TEST_F(ScoreFile, APeersLockIsWaitedForAndToldOf) {
    fresh_scripted_run();
    ASSERT_EQ(nacitaj_tabulku(table_), 0);
    peer_fd = ::open("tumbo.tab", O_RDONLY);
    ASSERT_EQ(::flock(peer_fd, LOCK_EX), 0);
    lock_tries = 0;
    test_seam::set_file_step_hook([](const char* call) {
        // The peer lets go at the hundredth try, some seconds into the wait.
        if (std::strcmp(call, "lock") == 0 && ++lock_tries == 100) ::close(peer_fd);
        return true;
    });
    fill_table(table_, 'w');
    EXPECT_EQ(zapis_tabulku(1, table_), 0);
    EXPECT_GE(lock_tries, 100);
    EXPECT_GT(scripted_now(), 5000u) << "the wait is the program's own, on its clock";
    ASSERT_EQ(scripted_notices().size(), 1u);
    EXPECT_NE(scripted_notices()[0].find("waiting for tumbo.tab in the current directory"),
              std::string::npos)
        << scripted_notices()[0];
    const bytes after = read_bytes("tumbo.tab");
    const bytes written = table_bytes(table_);
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + 260, after.begin()));
}

TEST_F(ScoreFile, FilesTheUserMayNotTouchAreNeverReplaced) {
    ASSERT_EQ(::chmod(".", 0777), 0); // the directory itself would allow a replacement
    const bytes original = patterned_file(2080, 5);
    write_bytes("tumbo.tab", original);

    ASSERT_EQ(::chmod("tumbo.tab", 0444), 0);
    EXPECT_EQ(as_ordinary_user([] {
                  score_table table{};
                  return nacitaj_tabulku(table) == 0 ? zapis_tabulku(1, table) : 99;
              }),
              -1);
    EXPECT_EQ(read_bytes("tumbo.tab"), original);
    EXPECT_EQ(permission_bits("tumbo.tab"), 0444u);

    ASSERT_EQ(::chmod("tumbo.tab", 0000), 0);
    EXPECT_EQ(as_ordinary_user([] {
                  score_table table{};
                  return static_cast<int>(nacitaj_tabulku(table));
              }),
              -2);
    EXPECT_EQ(read_bytes("tumbo.tab"), original);
    EXPECT_EQ(permission_bits("tumbo.tab"), 0000u);
    EXPECT_EQ(directory_listing(), std::vector<std::string>{"tumbo.tab"});
}

// A table cut short at a record's end is read with defaults for the records it lacks and made
// whole by the next write; one cut inside a record is read the same way, but it might be
// anything, so it is never written.
TEST_F(ScoreFile, ShortFileGetsDefaultsForItsMissingRecords) {
    for (const std::size_t size : {std::size_t{3 * 26}, std::size_t{3 * 26 + 10}}) {
        SCOPED_TRACE(size);
        const bytes original = table_file(size, 0);
        write_bytes("tumbo.tab", original);

        ASSERT_EQ(nacitaj_tabulku(table_), 0);
        bytes expected = default_file();
        std::copy(original.begin(), original.begin() + 78, expected.begin());
        EXPECT_EQ(table_bytes(table_), expected);
        EXPECT_EQ(read_bytes("tumbo.tab"), original) << "a load never rewrites the file";

        const bool whole_records = size % 26 == 0;
        EXPECT_EQ(zapis_tabulku(8, table_), whole_records ? 0 : -3);
        EXPECT_EQ(read_bytes("tumbo.tab"), whole_records ? expected : original);
    }
}

TEST_F(ScoreFile, LongFileIsReadForItsFirst2080Bytes) {
    bytes original = default_file();
    original.resize(3000, 'Q');
    write_bytes("tumbo.tab", original);
    ASSERT_EQ(nacitaj_tabulku(table_), 0);
    EXPECT_EQ(table_bytes(table_), default_file());
    EXPECT_EQ(read_bytes("tumbo.tab"), original);
}

// Fields without a terminator get one in their last byte; terminated fields keep every byte,
// the ones after the terminator included.
TEST_F(ScoreFile, EveryEntryComesOutTerminated) {
    bytes original(2080, 'A');
    std::copy(default_record.begin(), default_record.end(), original.begin() + 26);
    write_bytes("tumbo.tab", original);
    ASSERT_EQ(nacitaj_tabulku(table_), 0);

    EXPECT_STREQ(table_[0][0].name, "AAAAAAAAAAAAAAA");
    EXPECT_STREQ(table_[0][0].time, "AAAAAAAAA");
    EXPECT_STREQ(table_[7][9].name, "AAAAAAAAAAAAAAA");
    EXPECT_EQ(entry_bytes(table_[0][1]), default_record);
    EXPECT_EQ(read_bytes("tumbo.tab"), original);
}

} // namespace
