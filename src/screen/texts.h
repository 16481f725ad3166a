// Every text the program draws or prints, in Slovak and in English, with where each is drawn
// and the box it has to stay inside. One table, so that nothing is left in one language only.
#pragma once

#include <array>

#include "console/console.h"
#include "screen/graphics.h"

// A text drawn at its top-left corner, which may differ between the languages; `box_left` and
// `box_right` are the columns it must stay within. Every position is an offset from the
// corner of the window that holds the text (the screen's corner for the pause text).
struct placed_words {
    dos::words text;
    int font;
    int size;
    int slovak_x;
    int english_x;
    int y;
    int box_left;
    int box_right;
};

// The column of a placed text's left edge in the current language.
inline int placed_x(const placed_words& p) {
    return dos::current_language() == language::english ? p.english_x : p.slovak_x;
}

namespace texts {

// The main menu: each item is a large initial (its key) and the rest of the word, smaller and
// 8 pixels lower, inside the window's face (offsets 10..290). English items begin with their
// own keys: S, T, C and Q.
inline constexpr int menu_face_left = 10;
inline constexpr int menu_face_right = 290;
inline constexpr std::array<placed_words, 4> menu_initials = {{
    {{"S", "S"}, gothic_font, 4, 102, 94, 20, menu_face_left, menu_face_right},
    {{"T", "T"}, gothic_font, 4, 63, 98, 56, menu_face_left, menu_face_right},
    {{"Z", "C"}, gothic_font, 4, 60, 62, 92, menu_face_left, menu_face_right},
    {{"K", "Q"}, gothic_font, 4, 91, 128, 128, menu_face_left, menu_face_right},
}};
inline constexpr std::array<placed_words, 4> menu_labels = {{
    {{"tart hry", "tart game"}, gothic_font, 3, 123, 115, 28, menu_face_left, menu_face_right},
    {{"abulka vykonov", "op times"}, gothic_font, 3, 84, 119, 64, menu_face_left, menu_face_right},
    {{"mena obtiaznosti", "hange difficulty"},
     gothic_font,
     3,
     78,
     84,
     100,
     menu_face_left,
     menu_face_right},
    {{"oniec hry", "uit"}, gothic_font, 3, 113, 151, 136, menu_face_left, menu_face_right},
}};
// The difficulty label ends short of the digit, drawn at 260.
inline constexpr int menu_digit_x = 260;
inline constexpr placed_words menu_level = {{"Obtiaznost :", "Difficulty :"},
                                            gothic_font,
                                            3,
                                            125,
                                            140,
                                            188,
                                            menu_face_left,
                                            menu_digit_x - 4};

// The pause window spans the columns 230..380 of the screen.
inline constexpr placed_words pause = {
    {"* PAUZA *", "* PAUSE *"}, gothic_font, 3, 243, 242, 215, 231, 379};

// Under the score table while a name is typed, when a gamepad is connected: the name needs
// the keyboard. Screen positions, on the floor below the table and the middle needle.
inline constexpr placed_words name_on_keyboard = {
    {"Meno napis na klavesnici", "Type your name on the keyboard"},
    gothic_font,
    3,
    177,
    136,
    446,
    8,
    631};

// Printed on the text screen as the program ends.
inline constexpr dos::words table_unusable = {"Nie je mozne pracovat s tabulkou!!!\n\n",
                                              "Cannot use the score table!!!\n\n"};
inline constexpr dos::words table_unreadable = {"Neda sa nacitat tabulka!!!\n\n",
                                                "Cannot read the score table!!!\n\n"};
inline constexpr dos::words out_of_memory = {"Dosla pamat!!!!\n", "Out of memory!!!!\n"};

// The credits block (shell/program.cpp) is in English in both languages.

} // namespace texts
