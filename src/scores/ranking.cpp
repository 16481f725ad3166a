// Ranking a won game's time among the ten best of its level, the table screen, and the entry
// of the player's name into the new row.
//
// The new entry is ranked twice: once against the table as loaded, to show it in its row while
// the player types the name, and once more when it is saved, against the level as it is in the
// file at that moment (another copy of the program may have saved a time meanwhile). From the
// winning move on, a quit request saves the entry first, with the name typed so far
// (save_unsaved_entry).
#include "scores/ranking.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "screen/picture.h"
#include "screen/texts.h"
#include "screen/window.h"

namespace {

constexpr int text_size = 2;

constexpr std::int16_t window_colour = interface_colour::face;
constexpr int face_colour = interface_colour::dark_face;
constexpr int row_colour = interface_colour::highlight;
constexpr int highlight_colour = interface_colour::emphasis;

constexpr std::int16_t table_left = 105;
constexpr std::int16_t table_top = 110;

// Offsets from the window's top-left corner.
constexpr int window_right = 404;
constexpr int window_bottom = 240;
constexpr int face_inset = 10;
constexpr int first_row_top = 15;
constexpr int row_pitch = 20;
constexpr int name_column = 25;
constexpr int time_column = 283;
constexpr int cell_width = 16;
constexpr int cell_top = 21; // from the window top, plus the row's 20 x r
constexpr int cell_bottom = 40;

constexpr int max_name_length = 15;
constexpr int first_name_code = 32;
constexpr int last_name_code = 127;

constexpr const char* nobody = "N O B O D Y";

// The won time on its way into the file: its level and the entry (the name typed so far), from
// the moment the ranking takes the won game until the entry is saved.
struct unsaved_entry {
    std::int16_t level = 0; // 0: none
    TAB_POLOZKA entry{};
    bool has_replay = false; // the game's replay, not yet saved
    replay_record replay;
};
unsaved_entry unsaved;

// How many replays of games that are not (or no longer) in the table are kept; older ones go.
constexpr std::size_t replays_beyond_the_table = 100;

void keep_for_the_host() {
    dos::keep_unsaved_entry(unsaved.level, unsaved.entry.time, unsaved.entry.name);
}

// The keys of the two waits, for the host's hint (a name also takes typed text).
constexpr host_screen_key name_entry_keys[] = {{plain_key(keycode::enter), key_role::confirm},
                                               {plain_key(keycode::backspace), key_role::erase}};
constexpr host_screen_key table_keys[] = {{plain_key(keycode::enter), key_role::confirm},
                                          {plain_key(keycode::esc), key_role::back}};

// Copies a text and its terminator into a field, never past the field's end; the bytes after
// the terminator keep what they held.
template <std::size_t N> void copy_text(char (&field)[N], const char* text) {
    std::size_t n = 0;
    while (n < N - 1 && text[n] != '\0') {
        field[n] = text[n];
        ++n;
    }
    field[n] = '\0';
}

constexpr char worst_time[] = "9:59:59.9";

// A time text "H:MM:SS.T" with every digit in its range, ended there.
bool reads_as_time(const char* text) {
    const auto digit = [text](int at, char highest) {
        return text[at] >= '0' && text[at] <= highest;
    };
    return digit(0, '9') && text[1] == ':' && digit(2, '5') && digit(3, '9') && text[4] == ':' &&
           digit(5, '5') && digit(6, '9') && text[7] == '.' && digit(8, '9') && text[9] == '\0';
}

// The smallest position whose time is not smaller than the new one, -1 when the new time is
// worse than all ten. Every position is looked at, so an unsorted row still gets that answer.
// A time field that does not read as a time (zeros a crash left, say) counts as the worst time,
// so that new times take its place and the file heals.
int find_rank(const TAB_POLOZKA* row, const char* time_text) {
    int rank = -1;
    for (int p = score_entries - 1; p >= 0; --p) {
        const char* time = reads_as_time(row[p].time) ? row[p].time : worst_time;
        if (std::strncmp(time_text, time, sizeof row[p].time) <= 0) rank = p;
    }
    return rank;
}

// Opens entry `rank` for the new time: the entries below move down one place (text and
// terminator only) and the former tenth is lost.
void insert_time(TAB_POLOZKA* row, int rank, const char* time_text) {
    for (int p = score_entries - 2; p >= rank; --p) {
        copy_text(row[p + 1].name, row[p].name);
        copy_text(row[p + 1].time, row[p].time);
    }
    row[rank].name[0] = '\0';
    copy_text(row[rank].time, time_text);
}

// One whole key: an extended key's second code is read and dropped, and the key counts as 0.
int read_key() {
    int code = dos::getch();
    if (code == 0) {
        dos::getch();
        return 0;
    }
    return code;
}

int row_top(int y, int row) {
    return y + first_row_top + row_pitch * row;
}

// Fills the character cell at offset c of the row with the face colour, edges included.
void erase_cell(int x, int y, int row, int c) {
    bar(x + name_column + c, y + cell_top + row_pitch * row, x + name_column + cell_width + c,
        y + cell_bottom + row_pitch * row);
}

// The typed name is drawn one character per 16-pixel cell, each centred in its cell.
void draw_in_cell(int x, int ty, int c, char character) {
    const char text[2] = {character, '\0'};
    int width = textwidth(text);
    outtextxy(x + name_column + c + (cell_width - width) / 2, ty, text);
}

// The name typed so far is the one a quit would save.
void name_grows(const char* name) {
    if (unsaved.level == 0) return;
    copy_text(unsaved.entry.name, name);
    keep_for_the_host();
}

// Reads the player's name into entry `row` of the table on screen, ended only by Enter.
void enter_name(int x, int y, TAB_POLOZKA& entry, int row) {
    const int ty = row_top(y, row);
    setfillstyle(solid_fill, face_colour);
    setcolor(highlight_colour);
    char name[max_name_length + 1] = {};
    int length = 0;
    int c = 0;
    dos::screen_context(host_screen::name_entry, name_entry_keys);
    for (;;) {
        c = cell_width * length;
        outtextxy(x + name_column + c, ty, "_");
        int code = read_key();
        if (code == keycode::enter) break;
        if (code == keycode::backspace && length > 0) {
            erase_cell(x, y, row, c);
            name[--length] = '\0';
            c = cell_width * length;
            erase_cell(x, y, row, c);
            name_grows(name);
        } else if (code >= first_name_code && code <= last_name_code && length < max_name_length) {
            erase_cell(x, y, row, c);
            draw_in_cell(x, ty, c, static_cast<char>(code));
            name[length++] = static_cast<char>(code);
            name[length] = '\0';
            name_grows(name);
        }
    }
    erase_cell(x, y, row, c);
    if (length == 0) {
        copy_text(name, nobody);
        outtextxy(x + name_column, ty, nobody);
    }
    copy_text(entry.name, name);
    name_grows(name);
}

void wait_for_closing_key() {
    dos::screen_context(host_screen::table, table_keys);
    int code = 0;
    do {
        code = read_key();
    } while (code != keycode::esc && code != keycode::enter);
    dos::screen_context(host_screen::none);
}

// Ranks the new entry into the level's row as it is in the file now; false (nothing to write)
// when ten better times got there first.
bool rank_into_row(TAB_POLOZKA* row, void* new_entry) {
    const auto& entry = *static_cast<const TAB_POLOZKA*>(new_entry);
    const int rank = find_rank(row, entry.time);
    if (rank < 0) return false;
    insert_time(row, rank, entry.time);
    copy_text(row[rank].name, entry.name);
    return true;
}

void tell_not_kept(const char* time_text) {
    dos::report(("the time " + std::string(time_text) +
                 " is not kept: " + dos::where_it_is("tumbo.tab") + ": " + dos::file_problem())
                    .c_str());
}

// The replay is saved before its entry, with the name the entry gets: a kill between the two
// leaves a replay without its entry, never an entry without its replay. Its file name, empty
// when it was not saved.
std::string save_the_replay(unsaved_entry& won, const char* name) {
    if (!won.has_replay) return {};
    won.has_replay = false;
    won.replay.name = name;
    std::string file;
    if (dos::save_replay(won.replay, &file)) return file;
    dos::report(("the replay of " + won.replay.time +
                 " is not kept: " + dos::where_it_is("tumbo.tab") + ": " + dos::file_problem())
                    .c_str());
    return {};
}

// The entry about to be saved, kept for the host once more with its replay's file name: the
// win's own mark, by which a start after an end between the save and the host's hearing of it
// knows the entry for one the file holds already.
void save_the_replay_of_entry(unsaved_entry& won, std::int16_t level, const TAB_POLOZKA& entry) {
    const std::string file = save_the_replay(won, entry.name);
    if (!file.empty()) dos::keep_unsaved_entry(level, entry.time, entry.name, file);
}

// Whether the win whose replay is `file` has its entry in the file already. The replay is saved
// just before the entry, so it is there whenever the entry is; and the level's row then holds as
// many entries of that time and name as there are replays of them (the same name may have won
// in the same time twice).
bool saved_with_its_replay(std::int16_t level, const TAB_POLOZKA& entry, const std::string& file) {
    TAB_POLOZKA table[score_levels][score_entries];
    if (nacitaj_tabulku(table) != 0) return false;
    bool found = false;
    int replays = 0;
    for (const dos::saved_replay& saved : dos::saved_replays()) {
        if (saved.replay.level != level || saved.replay.time != entry.time ||
            saved.replay.name != entry.name)
            continue;
        ++replays;
        found = found || saved.file == file;
    }
    int entries = 0;
    for (const TAB_POLOZKA& held : table[level - 1])
        if (std::strcmp(held.time, entry.time) == 0 && std::strcmp(held.name, entry.name) == 0)
            ++entries;
    return found && entries >= replays;
}

// Keeps every replay of an entry in the table and the newest of the others, up to the limit.
// The replays are read only when there are a score more than the limit, so that most wins read
// none of them.
void prune_replays() {
    if (dos::replays_kept() <= replays_beyond_the_table + 20) return;
    TAB_POLOZKA table[score_levels][score_entries];
    if (nacitaj_tabulku(table) != 0) return;
    std::vector<dos::saved_replay> others;
    for (dos::saved_replay& saved : dos::saved_replays()) {
        bool in_table = false;
        const int level = saved.replay.level;
        for (int p = 0; p < score_entries && !in_table; ++p)
            in_table = saved.replay.time == table[level - 1][p].time &&
                       saved.replay.name == table[level - 1][p].name;
        if (!in_table) others.push_back(std::move(saved));
    }
    if (others.size() <= replays_beyond_the_table) return;
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
        return a.changed != b.changed ? a.changed > b.changed : a.file > b.file;
    });
    for (std::size_t i = replays_beyond_the_table; i < others.size(); ++i)
        dos::remove_replay(others[i].file);
}

// Saves the entry ranked against the level as the file holds it now; when that fails, the
// player is told why and where. 0, or the file's failure.
std::int16_t save_entry(std::int16_t level, TAB_POLOZKA entry) {
    const std::int16_t result = update_level(level, rank_into_row, &entry);
    if (result == -1 || result == -2) tell_not_kept(entry.time);
    if (result == 0) dos::unsaved_entry_saved();
    return result;
}

// Saves an entry the table screen never closed on, as the ranking would have: the file is
// made first when it is missing, and an empty name is stored as Enter would have stored it.
std::int16_t save_entry_on_its_own(std::int16_t level, TAB_POLOZKA entry) {
    TAB_POLOZKA table[score_levels][score_entries];
    if (nacitaj_tabulku(table) != 0) {
        tell_not_kept(entry.time);
        return -2;
    }
    if (entry.name[0] == '\0') copy_text(entry.name, nobody);
    return save_entry(level, entry) == 0 ? 0 : -2;
}

// The entry the ranking holds, or else a won game it has not taken yet, as an entry with no
// name.
bool pending_entry(std::int16_t* level, TAB_POLOZKA* entry) {
    if (unsaved.level != 0) {
        *level = unsaved.level;
        *entry = unsaved.entry;
        return true;
    }
    char time[sizeof entry->time];
    if (!dos::take_won_game(level, time)) return false;
    *entry = {};
    copy_text(entry->time, time);
    unsaved.has_replay = dos::take_won_replay(&unsaved.replay);
    return true;
}

} // namespace

std::int16_t save_unsaved_entry() {
    std::int16_t level = 0;
    TAB_POLOZKA entry{};
    if (!pending_entry(&level, &entry)) return 0;
    unsaved_entry won = std::move(unsaved);
    unsaved = {};
    if (entry.name[0] == '\0') copy_text(entry.name, nobody);
    save_the_replay_of_entry(won, level, entry);
    const std::int16_t saved = save_entry_on_its_own(level, entry);
    prune_replays();
    return saved;
}

std::int16_t save_entry_left_by_an_earlier_run() {
    std::int16_t level = 0;
    TAB_POLOZKA entry{};
    std::string replay_file;
    if (!dos::take_unsaved_entry(&level, entry.time, entry.name, &replay_file)) return 0;
    if (!reads_as_time(entry.time)) return 0;
    if (!replay_file.empty() && saved_with_its_replay(level, entry, replay_file)) return 0;
    return save_entry_on_its_own(level, entry);
}

// 0: ranked, named and saved, or not among the ten best (then nothing is shown or written).
// -1: the score file could not be loaded. -2: the level could not be written back.
std::int16_t zotried_tabulku(std::int16_t level, const char* time_text) {
    TAB_POLOZKA table[score_levels][score_entries];
    if (level < 1 || level > score_levels) return -1;
    // From here the ranking holds the won time and its replay: a quit saves them from unsaved.
    std::int16_t won_level = 0;
    char won_time[sizeof unsaved.entry.time];
    dos::take_won_game(&won_level, won_time);
    unsaved = {};
    unsaved.level = level;
    copy_text(unsaved.entry.time, time_text);
    unsaved.has_replay = dos::take_won_replay(&unsaved.replay);
    if (nacitaj_tabulku(table) != 0) {
        tell_not_kept(time_text);
        unsaved = {};
        return -1;
    }

    TAB_POLOZKA* row = table[level - 1];
    int rank = find_rank(row, time_text);
    if (rank < 0) { // not among the ten best: the replay is kept all the same
        save_the_replay(unsaved, "");
        unsaved = {};
        dos::unsaved_entry_saved();
        prune_replays();
        return 0;
    }
    insert_time(row, rank, time_text);
    vykresli_tabulku(table_left, table_top, row, static_cast<std::int16_t>(rank));
    save_the_replay_of_entry(unsaved, level, row[rank]);
    unsaved = {};
    const std::int16_t saved = save_entry(level, row[rank]);
    prune_replays();
    return saved == 0 ? 0 : -2;
}

// The table screen: drawn while the palette is black, faded up, the name entered into row
// `highlight` (none for -1), then held until Esc or Enter and faded down again.
void vykresli_tabulku(std::int16_t x, std::int16_t y, TAB_POLOZKA* entries,
                      std::int16_t highlight) {
    cleardevice();
    zobraz_BMP("pozadie.tmb", 0, 0, rgb_paleta.data());
    settextstyle(gothic_font, horizontal_text, text_size);
    okno(x, y, static_cast<std::int16_t>(x + window_right),
         static_cast<std::int16_t>(y + window_bottom), raised, outlined, window_colour);
    okno(static_cast<std::int16_t>(x + face_inset), static_cast<std::int16_t>(y + face_inset),
         static_cast<std::int16_t>(x + window_right - face_inset),
         static_cast<std::int16_t>(y + window_bottom - face_inset), sunken_dark, no_outline,
         window_colour);
    for (int i = 0; i < score_entries; ++i) {
        setcolor(i == highlight ? highlight_colour : row_colour);
        outtextxy(x + name_column, row_top(y, i), entries[i].name);
        outtextxy(x + time_column, row_top(y, i), entries[i].time);
    }
    const bool naming = highlight >= 0 && highlight < score_entries;
    if (naming && dos::gamepad_connected()) {
        setcolor(row_colour);
        settextstyle(texts::name_on_keyboard.font, horizontal_text, texts::name_on_keyboard.size);
        outtextxy(placed_x(texts::name_on_keyboard), texts::name_on_keyboard.y,
                  dos::say(texts::name_on_keyboard.text));
        settextstyle(gothic_font, horizontal_text, text_size);
    }
    paleta_hore(rgb_paleta.data(), screen_fade_ms);

    if (naming) enter_name(x, y, entries[highlight], highlight);
    wait_for_closing_key();
    paleta_dole(rgb_paleta.data(), screen_fade_ms, full_fade_steps);
}

void vykresli_watched_entry(std::int16_t level, const char* time_text, const char* name) {
    TAB_POLOZKA table[score_levels][score_entries];
    if (level < 1 || level > score_levels) return;
    if (nacitaj_tabulku(table) != 0) return;
    TAB_POLOZKA* row = table[level - 1];
    // The watched game's own entry, once saved, is taken out: it comes back as it was won.
    for (int p = 0; p < score_entries; ++p) {
        if (std::strcmp(row[p].time, time_text) != 0 || std::strcmp(row[p].name, name) != 0)
            continue;
        for (int q = p; q < score_entries - 1; ++q) row[q] = row[q + 1];
        row[score_entries - 1] = {};
        copy_text(row[score_entries - 1].name, " B R I X");
        copy_text(row[score_entries - 1].time, worst_time);
        break;
    }
    const int rank = find_rank(row, time_text);
    if (rank < 0) return;
    insert_time(row, rank, time_text);
    dos::play_typed(name);
    vykresli_tabulku(table_left, table_top, row, static_cast<std::int16_t>(rank));
}
