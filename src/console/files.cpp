// File services over the host's file calls: the DOS names placed where the process entry chose,
// and the wait for a lock that another copy of the program holds, in the program's own delays.
#include "console/files.h"

#include <string>

#include "console/console.h"
#include "host/host.h"

namespace {

bool host_lock_taken = false; // by one open file at a time: the host's lock never nests

host_open_mode host_mode(dos::file_access access) {
    switch (access) {
    case dos::file_access::read:
        return host_open_mode::read;
    case dos::file_access::update:
        return host_open_mode::update;
    case dos::file_access::create:
        return host_open_mode::create;
    }
    return host_open_mode::read;
}

// Tells the player, once, that the file is locked by someone else and the program waits.
void tell_of_the_wait(const dos::program_file& file) {
    char holder[128];
    host_file_lock_holder(file.handle, holder, sizeof holder);
    std::string text = "waiting for " + dos::where_it_is(file.name);
    text += holder[0] != '\0' ? std::string(", which ") + holder + " holds locked"
                              : ", locked by another program";
    dos::report(text.c_str());
}

} // namespace

namespace dos {

program_file::~program_file() {
    if (handle >= 0) host_file_close(handle);
    if (host_locked) {
        host_locked = false;
        host_lock_taken = false;
        host_unlock_shared_files();
    }
}

void open_file(program_file& file, const char* name, file_access access) {
    file.name = name;
    if (proving_a_replay()) return; // a proof reads no file: its pictures are not drawn anyway
    if (watching_a_replay() && access != file_access::read) return; // watching writes nothing
    file.handle = host_file_open(file_path(name).c_str(), host_mode(access), &file.missing);
}

std::int64_t file_size(const program_file& file) {
    return host_file_size(file.handle);
}

std::int64_t read_at(const program_file& file, std::int64_t offset, void* bytes,
                     std::size_t count) {
    return host_file_read(file.handle, offset, bytes, count);
}

bool write_at(const program_file& file, std::int64_t offset, const void* bytes, std::size_t count) {
    return host_file_write(file.handle, offset, bytes, count);
}

bool lock_file(program_file& file, bool exclusive) {
    // The tries come closer together at first, then a tenth of a second apart: a writer is
    // usually done within milliseconds, a backup tool may take minutes.
    constexpr unsigned first_retry_ms = 5;
    constexpr unsigned longest_retry_ms = 100;
    constexpr unsigned tell_after_ms = 1000;
    if (!host_lock_taken) {
        host_lock_shared_files(exclusive);
        host_lock_taken = true;
        file.host_locked = true;
    }
    unsigned waited = 0;
    unsigned retry = first_retry_ms;
    for (;;) {
        const host_lock result = host_file_try_lock(file.handle, exclusive);
        if (result != host_lock::busy) return result == host_lock::granted;
        if (waited < tell_after_ms && waited + retry >= tell_after_ms) tell_of_the_wait(file);
        delay(retry);
        waited += retry;
        retry = retry * 2 > longest_retry_ms ? longest_retry_ms : retry * 2;
    }
}

const char* file_problem() {
    return host_file_problem();
}

namespace {

constexpr const char* replays_dir_name = "replays";
constexpr const char* replay_ending = ".tumbo-replay";

std::string replays_dir() {
    const std::string score_file = file_path("tumbo.tab");
    const std::size_t slash = score_file.rfind('/');
    return slash == std::string::npos ? replays_dir_name
                                      : score_file.substr(0, slash + 1) + replays_dir_name;
}

// FNV-1a: a short name that the same bytes always give.
std::uint32_t fnv1a(const std::string& bytes) {
    std::uint32_t hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string file_name_of(const replay_record& replay, const std::string& text) {
    std::string name = std::to_string(replay.level) + "-";
    for (const char c : replay.time)
        if (c >= '0' && c <= '9') name += c;
    static constexpr char hex[] = "0123456789abcdef";
    const std::uint32_t hash = fnv1a(text);
    name += '-';
    for (int shift = 28; shift >= 0; shift -= 4) name += hex[(hash >> shift) & 15];
    return name + replay_ending;
}

bool ends_with(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Reads a whole replay file of the directory; false when it cannot be read or is too long.
bool read_replay_file(const std::string& file, std::string* text) {
    bool missing = false;
    const int handle = host_file_open(replay_path(file).c_str(), host_open_mode::read, &missing);
    if (handle < 0) return false;
    const std::int64_t size = host_file_size(handle);
    bool ok = size >= 0 && size <= static_cast<std::int64_t>(replay_max_bytes);
    if (ok) {
        text->resize(static_cast<std::size_t>(size));
        ok = host_file_read(handle, 0, text->data(), text->size()) == size;
    }
    host_file_close(handle);
    return ok;
}

} // namespace

std::string replay_path(const std::string& file) {
    return replays_dir() + "/" + file;
}

bool save_replay(const replay_record& replay, std::string* file) {
    if (proving_a_replay() || watching_a_replay()) return false;
    const std::string text = write_replay(replay);
    *file = file_name_of(replay, text);
    if (!host_make_directory(replays_dir().c_str())) return false;
    return host_write_whole_file(replay_path(*file).c_str(), text.data(), text.size());
}

std::vector<saved_replay> saved_replays() {
    struct listing {
        std::vector<std::pair<std::string, std::int64_t>> files;
    } found;
    if (proving_a_replay()) return {};
    host_list_directory(
        replays_dir().c_str(),
        [](const char* name, std::int64_t changed, void* context) {
            if (ends_with(name, replay_ending))
                static_cast<listing*>(context)->files.emplace_back(name, changed);
        },
        &found);
    std::vector<saved_replay> replays;
    for (const auto& [file, changed] : found.files) {
        std::string text;
        if (!read_replay_file(file, &text)) continue;
        replay_reading reading = read_replay(text);
        if (reading.ok) replays.push_back({file, changed, std::move(reading.replay)});
    }
    return replays;
}

std::size_t replays_kept() {
    std::size_t count = 0;
    if (proving_a_replay()) return 0;
    host_list_directory(
        replays_dir().c_str(),
        [](const char* name, std::int64_t, void* context) {
            if (ends_with(name, replay_ending)) ++*static_cast<std::size_t*>(context);
        },
        &count);
    return count;
}

bool remove_replay(const std::string& file) {
    if (proving_a_replay() || watching_a_replay()) return false;
    return host_remove_file(replay_path(file).c_str());
}

} // namespace dos
