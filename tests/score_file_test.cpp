// The score file: creation, whole loads, one-level writes that replace the file atomically, and
// the files it meets in the wild (short, long, unterminated, read-only, unreadable).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    void SetUp() override {
        test_seam::score_file_before_rename = [](const char*) { return true; };
    }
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
// that moment, even where the caller's copy differs or holds unterminated fields.
TEST_F(ScoreFile, WriteReplacesOnlyThatLevelsBlock) {
    for (std::int16_t level : {1, 3, 8}) {
        SCOPED_TRACE(level);
        const bytes original = patterned_file(2080, 3); // unterminated fields everywhere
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

// A score file reached through a symbolic link is replaced where it lies; the link stays.
TEST_F(ScoreFile, WriteThroughASymbolicLinkKeepsTheLink) {
    ASSERT_EQ(::mkdir("shared", 0755), 0);
    const bytes original = patterned_file(2080, 4);
    write_bytes("shared/scores", original);
    ASSERT_EQ(::symlink("shared/scores", "tumbo.tab"), 0);
    ASSERT_EQ(nacitaj_tabulku(table_), 0);
    std::memset(table_[1], 'w', 260);

    ASSERT_EQ(zapis_tabulku(2, table_), 0);
    EXPECT_TRUE(fs::is_symlink("tumbo.tab"));
    bytes expected = original;
    std::memset(expected.data() + 260, 'w', 260);
    EXPECT_EQ(read_bytes("shared/scores"), expected);
    EXPECT_EQ(directory_listing().size(), 2u) << "no temporary file left beside the link";
    EXPECT_EQ(std::distance(fs::directory_iterator("shared"), fs::directory_iterator()), 1);
}

// The replacement is a new file: it takes over the old one's permission bits, and its owner
// where the writer may give it away (root writing a player's file).
TEST_F(ScoreFile, WriteKeepsThePermissionBitsAndTheOwner) {
    ASSERT_EQ(nacitaj_tabulku(table_), 0);
    ASSERT_EQ(::chmod("tumbo.tab", 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown("tumbo.tab", 65534, 65534), 0);
    }
    ASSERT_EQ(zapis_tabulku(5, table_), 0);
    EXPECT_EQ(permission_bits("tumbo.tab"), 0640u);
    struct stat status {};
    ASSERT_EQ(::stat("tumbo.tab", &status), 0);
    if (root) {
        EXPECT_EQ(status.st_uid, 65534u);
    }
}

// A real failure of the system (the file size limit) and a failure just before the rename:
// both are reported, and both leave the old file whole with no temporary file behind.
TEST_F(ScoreFile, FailedWriteIsReportedAndLeavesTheOldFile) {
    const bytes original = patterned_file(2080, 9);
    std::memset(table_, 'y', sizeof table_);

    write_bytes("tumbo.tab", original);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    auto saved_handler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::int16_t result = zapis_tabulku(4, table_);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, saved_handler);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(read_bytes("tumbo.tab"), original);
    EXPECT_EQ(directory_listing(), std::vector<std::string>{"tumbo.tab"});

    test_seam::score_file_before_rename = [](const char*) { return false; };
    EXPECT_EQ(zapis_tabulku(4, table_), -2);
    EXPECT_EQ(read_bytes("tumbo.tab"), original);
    EXPECT_EQ(directory_listing(), std::vector<std::string>{"tumbo.tab"});
}

// The process dies after the new file is written and synced but before the rename.
TEST_F(ScoreFile, CrashBeforeTheRenameLeavesTheOldFileWhole) {
    const bytes original = patterned_file(2080, 1);
    write_bytes("tumbo.tab", original);
    std::memset(table_, 'z', sizeof table_);
    test_seam::score_file_before_rename = [](const char*) -> bool { ::_exit(42); };
    EXPECT_EXIT(zapis_tabulku(6, table_), ::testing::ExitedWithCode(42), "");
    EXPECT_EQ(read_bytes("tumbo.tab"), original);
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

TEST_F(ScoreFile, ShortFileGetsDefaultsForItsMissingRecordsUntilTheNextWrite) {
    bytes original = patterned_file(3 * 26 + 10, 0); // three whole records and a torn one
    for (std::size_t r = 0; r < 3; ++r) original[r * 26 + 15] = original[r * 26 + 25] = 0;
    write_bytes("tumbo.tab", original);

    ASSERT_EQ(nacitaj_tabulku(table_), 0);
    bytes expected = default_file();
    std::copy(original.begin(), original.begin() + 78, expected.begin());
    EXPECT_EQ(table_bytes(table_), expected);
    EXPECT_EQ(read_bytes("tumbo.tab"), original) << "a load never rewrites the file";

    ASSERT_EQ(zapis_tabulku(8, table_), 0);
    EXPECT_EQ(read_bytes("tumbo.tab"), expected) << "a write repairs it to 2080 bytes";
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
