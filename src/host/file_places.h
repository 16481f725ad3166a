// Where an installed game finds its pictures and keeps its score file, decided once at start by
// a process entry from the command line, the current directory, the binary's own place and the
// environment. Knows no window system: the desktop and any other host entry may share it.
#pragma once

#include <string>
#include <vector>

// The directories a run uses, absolute or "" for the current directory, and how they came to
// be chosen.
struct file_places {
    std::string picture_dir;
    std::string score_dir;
    bool from_one_folder = false; // pictures and scores together, as on DOS
    // The picture directories tried, in order, when the current directory had no pictures.
    std::vector<std::string> picture_dirs_tried;
    // Set when the score directory could not be created: what went wrong, for the player.
    std::string score_dir_problem;
};

// What the environment and the binary tell: filled from the process by `places_from_process`,
// or by a test.
struct place_clues {
    std::string binary_path;   // the running binary, symbolic links resolved; "" if unknown
    std::string xdg_data_home; // $XDG_DATA_HOME, "" when unset
    std::string home;          // $HOME, or the password database's home directory
    std::string current_dir;   // the working directory
};
place_clues clues_from_process();

// The decision, without touching the disk beyond looking whether `probe_picture` is there:
//   a folder given (on the command line) holds both, as on DOS;
//   else the current directory, when it holds `probe_picture`, holds both;
//   else the pictures come from the first of <binary>/../share/tumbo and <binary>/play (a
//   build tree) that holds `probe_picture` (the first one when none does), and the score file
//   lives in ${XDG_DATA_HOME:-$HOME/.local/share}/tumbo.
// An XDG_DATA_HOME that is not an absolute path is ignored, as the XDG base directories say.
file_places choose_file_places(const place_clues& clues, const std::string& given_folder,
                               const char* probe_picture);

// The per-user score directory for these clues: ${XDG_DATA_HOME:-$HOME/.local/share}/tumbo.
std::string user_score_dir(const place_clues& clues);

// Creates `dir` and its missing parents with mode 0700 (a directory that exists is left as it
// is). Returns "" on success, otherwise the reason.
std::string make_private_dir(const std::string& dir);
