// Where a run finds its pictures and keeps its scores: a folder given or the current directory
// with the pictures plays as on DOS; otherwise the data directory beside the binary and the
// player's XDG data folder, created private.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/file_places.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "picture";
}

place_clues clues_for(const fs::path& binary) {
    return {binary.string(), "/home/a/data", "/home/a", "/somewhere"};
}

TEST(FilePlaces, AFolderWithThePicturesHoldsTheScoresToo) {
    const scratch_dir dir("tumbo-places");
    const place_clues clues = clues_for(dir.path / "usr/bin/tumbo");
    touch(dir.path / "usr/share/tumbo/pozadie.tmb");

    // Given on the command line, it is used as it stands, pictures or not.
    file_places places = choose_file_places(clues, "elsewhere", "pozadie.tmb");
    EXPECT_TRUE(places.from_one_folder);
    EXPECT_EQ(places.picture_dir, "elsewhere");
    EXPECT_EQ(places.score_dir, "elsewhere");

    // The current directory, once it holds the pictures.
    places = choose_file_places(clues, "", "pozadie.tmb");
    EXPECT_FALSE(places.from_one_folder);
    touch(dir.path / "pozadie.tmb");
    places = choose_file_places(clues, "", "pozadie.tmb");
    EXPECT_TRUE(places.from_one_folder);
    EXPECT_EQ(places.picture_dir, "");
    EXPECT_EQ(places.score_dir, "");
}

TEST(FilePlaces, AnInstalledGameFindsItsDataBesideTheBinary) {
    const scratch_dir dir("tumbo-places");
    const fs::path root = dir.path;
    struct layout_case {
        const char* picture_file; // made before the choice; "" for none
        const char* binary;
        const char* picture_dir;
    };
    const layout_case cases[] = {
        {"usr/share/tumbo/pozadie.tmb", "usr/games/tumbo", "usr/share/tumbo"},
        {"opt/t/share/tumbo/pozadie.tmb", "opt/t/bin/tumbo", "opt/t/share/tumbo"},
        {"build/play/pozadie.tmb", "build/tumbo", "build/play"},
        // Nowhere: the data directory is where the pictures are missed.
        {"", "lost/bin/tumbo", "lost/share/tumbo"},
    };
    fs::create_directories(root / "run");
    fs::current_path(root / "run"); // holds no pictures
    for (const layout_case& c : cases) {
        if (*c.picture_file != '\0') touch(root / c.picture_file);
        const file_places places =
            choose_file_places(clues_for(root / c.binary), "", "pozadie.tmb");
        EXPECT_FALSE(places.from_one_folder) << c.binary;
        EXPECT_EQ(places.picture_dir, (root / c.picture_dir).string()) << c.binary;
        EXPECT_EQ(places.score_dir, "/home/a/data/tumbo") << c.binary;
    }
}

TEST(FilePlaces, TheScoresLiveInTheXdgDataFolder) {
    struct xdg_case {
        const char* xdg_data_home;
        const char* home;
        const char* score_dir;
    };
    const xdg_case cases[] = {
        {"/x/data", "/home/a", "/x/data/tumbo"},
        {"", "/home/a", "/home/a/.local/share/tumbo"},
        {"relative/data", "/home/a", "/home/a/.local/share/tumbo"}, // not absolute: ignored
        {"/x/data/", "/home/a", "/x/data/tumbo"},
    };
    for (const xdg_case& c : cases) {
        const place_clues clues{"/usr/bin/tumbo", c.xdg_data_home, c.home, "/"};
        EXPECT_EQ(user_score_dir(clues), c.score_dir) << c.xdg_data_home;
    }
}

TEST(FilePlaces, TheScoreFolderIsMadePrivateWithItsParents) {
    const scratch_dir dir("tumbo-places");
    const fs::path folder = dir.path / "home/.local/share/tumbo";
    EXPECT_EQ(make_private_dir(folder.string()), "");
    for (const fs::path& made :
         {folder, folder.parent_path(), folder.parent_path().parent_path()}) {
        struct stat info {};
        ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    EXPECT_EQ(make_private_dir(folder.string()), ""); // already there
    touch(dir.path / "file/pozadie.tmb");
    EXPECT_NE(make_private_dir((dir.path / "file/pozadie.tmb/tumbo").string()), "");
    EXPECT_NE(make_private_dir((dir.path / "file/pozadie.tmb").string()), "");
}

} // namespace
