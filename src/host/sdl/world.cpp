// The world table's client: a sender thread that posts the saved replays to the server and a
// table reader, over libcurl opened by name (see world_client.h).
#include "host/sdl/world.h"

#include <curl/curl.h>
#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/printable.h"

namespace {

// ---- libcurl, opened by name ----

struct curl_calls {
    // The pointer types repeat libcurl's own signatures, and the two variadic calls must stay
    // variadic, since an option's argument is passed by its exact type: hence the `1L` and the
    // cast to long in request().
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
};

// `Call` is deduced from the field that receives the address, so the cast takes that field's
// signature. The compiler cannot check it against the library: a wrong signature in curl_calls
// would show only when the call is made.
template <typename Call> bool look_up(void* library, const char* name, Call* call) {
    *call = reinterpret_cast<Call>(dlsym(library, name));
    return *call != nullptr;
}

// Null when the library or one of its calls is not there. The lookup runs once, on first use, and
// its result is kept, so a failure is not tried again in this process; both the sender and a table
// reader may come here first, and the static's initialisation makes the other wait.
const curl_calls* curl() {
    static const curl_calls* opened = []() -> const curl_calls* {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        // Static, because the returned pointer outlives the lambda.
        static curl_calls calls;
        const bool all = look_up(library, "curl_easy_init", &calls.easy_init) &&
                         look_up(library, "curl_easy_setopt", &calls.easy_setopt) &&
                         look_up(library, "curl_easy_perform", &calls.easy_perform) &&
                         look_up(library, "curl_easy_getinfo", &calls.easy_getinfo) &&
                         look_up(library, "curl_easy_cleanup", &calls.easy_cleanup) &&
                         look_up(library, "curl_easy_strerror", &calls.easy_strerror) &&
                         look_up(library, "curl_slist_append", &calls.slist_append) &&
                         look_up(library, "curl_slist_free_all", &calls.slist_free_all);
        return all ? &calls : nullptr;
    }();
    return opened;
}

// libcurl's write callback, called once for each piece of the body as it arrives. Returning
// anything but the number of bytes given would make libcurl end the transfer with an error.
std::size_t keep_body(char* bytes, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(bytes, size * count);
    return size * count;
}

struct reply {
    long status = 0;     // 0 when no answer came
    std::string body;    // the answer's body
    std::string problem; // why no answer came
};

// One request, bounded in time: a server that does not answer is no reason to wait long.
reply request(const std::string& url, const std::string* posted) {
    // With `posted` null this is a GET, otherwise a POST of those bytes. An HTTP error such as 404
    // still counts as an answer: it comes back in status with problem empty, so callers test
    // status first.
    reply got;
    const curl_calls* calls = curl();
    if (calls == nullptr) {
        got.problem = "libcurl (libcurl4) is not installed";
        return got;
    }
    CURL* handle = calls->easy_init();
    if (handle == nullptr) {
        got.problem = "libcurl did not start";
        return got;
    }
    curl_slist* headers = calls->slist_append(nullptr, "Content-Type: text/plain");
    calls->easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Without this libcurl may use signals for its timeouts, which does not suit a process with
    // several threads.
    calls->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    calls->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
    calls->easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
    calls->easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    calls->easy_setopt(handle, CURLOPT_USERAGENT, "tumbo");
    calls->easy_setopt(handle, CURLOPT_WRITEFUNCTION, keep_body);
    calls->easy_setopt(handle, CURLOPT_WRITEDATA, &got.body);
    if (posted != nullptr) {
        calls->easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        // libcurl keeps only the pointer, so `posted` must stay alive and unchanged until
        // easy_perform returns.
        calls->easy_setopt(handle, CURLOPT_POSTFIELDS, posted->data());
        // The size is given because libcurl would otherwise measure the body with strlen and stop
        // at a zero byte.
        calls->easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(posted->size()));
    }
    const CURLcode result = calls->easy_perform(handle);
    if (result == CURLE_OK) {
        calls->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &got.status);
    } else {
        got.problem = calls->easy_strerror(result);
    }
    // The handle refers to the list without copying it, so it can be freed only after the
    // transfer.
    calls->slist_free_all(headers);
    calls->easy_cleanup(handle);
    return got;
}

std::string api(const std::string& url, const std::string& path) {
    return (url.empty() || url.back() != '/' ? url + "/" : url) + path;
}

// ---- the sender ----

struct sender_state {
    // Guards `look` alone. The address, directory and notice are set before the thread starts, and
    // told_unreachable is used only on that thread.
    std::mutex mutex;
    std::condition_variable wake;
    bool look = true; // a replay may wait to be sent
    std::string url;
    std::string dir;
    void (*notice)(const char*) = nullptr;
    bool told_unreachable = false;
};
sender_state& sender = *new sender_state; // lives as long as the process, whatever ends it

std::string sent_list() {
    return sender.dir + "/world-sent";
}

// One file name per line; a list that does not exist yet gives an empty set, so every replay
// counts as waiting.
std::set<std::string> sent_replays() {
    std::set<std::string> sent;
    std::ifstream in(sent_list());
    for (std::string name; std::getline(in, name);) sent.insert(name);
    return sent;
}

void note_sent(const std::string& name) {
    // The temporary stream closes at the end of the statement, so the name is written out before
    // the next replay is sent.
    std::ofstream(sent_list(), std::ios::app) << name << '\n';
}

std::vector<std::string> replays_waiting() {
    std::vector<std::string> waiting;
    const std::set<std::string> sent = sent_replays();
    DIR* listing = opendir(sender.dir.c_str());
    // A directory that cannot be opened looks like nothing waiting: the sender then sleeps until
    // the next save.
    if (listing == nullptr) return waiting;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        constexpr std::string_view ending = ".tumbo-replay";
        if (name.size() > ending.size() && name.ends_with(ending) && sent.count(name) == 0)
            waiting.push_back(name);
    }
    closedir(listing);
    // readdir gives no order of its own; sorting makes the replays go in the order of their names.
    std::sort(waiting.begin(), waiting.end());
    return waiting;
}

void tell(const std::string& text) {
    // Runs on the sender's thread, and the text lives only for the length of the call, so the
    // receiver must copy what it keeps.
    if (sender.notice != nullptr) sender.notice(printable(text).c_str());
}

// Sends one replay: true when it is done with (taken, or refused for good), false when it must
// wait (no answer, the server busy or limiting).
bool send_replay(const std::string& name) {
    std::ifstream in(sender.dir + "/" + name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const reply got = request(api(sender.url, "api/v1/replays"), &text);
    if (got.status == 200 || got.status == 201) {
        sender.told_unreachable = false;
        return true;
    }
    if (got.status == 0 || got.status == 429 || got.status >= 500) {
        // One notice for a whole spell of failures; a replay that is taken arms it again.
        if (!sender.told_unreachable)
            tell("the world table at " + sender.url + " cannot take replays now (" +
                 (got.status == 0 ? got.problem : "status " + std::to_string(got.status)) +
                 "); they wait and go later");
        sender.told_unreachable = true;
        return false;
    }
    tell("the world table refused " + name + ": " + got.body);
    return true;
}

void run_sender() {
    int wait_s = 30; // after a failure, then twice as long each time, up to an hour
    for (;;) {
        {
            // The lock covers only the flag, not the sending, so a save is never held up by a
            // transfer. Clearing the flag before the directory is read means a replay saved during
            // the pass sets it again and gets another pass.
            std::unique_lock lock(sender.mutex);
            sender.wake.wait(lock, [] { return sender.look; });
            sender.look = false;
        }
        bool all_sent = true;
        for (const std::string& name : replays_waiting()) {
            if (!send_replay(name)) {
                all_sent = false;
                // What stopped this replay would likely stop the next, so the rest of the pass is
                // dropped.
                break;
            }
            note_sent(name);
        }
        if (all_sent) {
            wait_s = 30;
            continue;
        }
        std::unique_lock lock(sender.mutex);
        // Waits of 30, 60, 120 seconds and so on up to 1920, then 3600. A newly saved replay ends
        // the wait early.
        sender.wake.wait_for(lock, std::chrono::seconds(wait_s), [] { return sender.look; });
        // Set even after a timeout; otherwise the wait at the top of the loop would sleep until
        // the next save instead of retrying.
        sender.look = true;
        wait_s = std::min(wait_s * 2, 3600);
    }
}

// ---- reading a table ----

// The string value of "field" in a flat JSON object, its escapes undone; false when absent.
bool json_string(const std::string& object, const std::string& field, std::string* value) {
    // In {"name":"A\"b"} the key is found at 1, the colon at 7 and the opening quote at 8; the
    // loop then takes A, the escaped quote and b, and stops at the last quote.
    const std::size_t key = object.find("\"" + field + "\"");
    if (key == std::string::npos) return false;
    std::size_t at = object.find('"', object.find(':', key) + 1);
    if (at == std::string::npos) return false;
    value->clear();
    for (++at; at < object.size() && object[at] != '"'; ++at) {
        if (object[at] != '\\') {
            *value += object[at];
        } else if (++at < object.size()) {
            const char e = object[at];
            if (e == 'u' && at + 4 < object.size()) {
                *value += static_cast<char>(std::stoi(object.substr(at + 1, 4), nullptr, 16));
                // Stops on the last hex digit; the loop's own step moves past it.
                at += 4;
            } else {
                *value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
        }
    }
    return true;
}

// Digits only, kept as text: {"rank": 12} gives "12", while an absent field or a quoted value
// gives "".
std::string json_number(const std::string& object, const std::string& field) {
    const std::size_t key = object.find("\"" + field + "\"");
    if (key == std::string::npos) return "";
    std::size_t at = object.find(':', key) + 1;
    while (at < object.size() && object[at] == ' ') ++at;
    std::size_t end = at;
    while (end < object.size() && object[end] >= '0' && object[end] <= '9') ++end;
    return object.substr(at, end - at);
}

} // namespace

void world_client_start(const std::string& url, const std::string& replays_dir,
                        void (*notice)(const char* text)) {
    sender.url = url;
    sender.dir = replays_dir;
    sender.notice = notice;
    // Started last, so the thread sees the fields above without a lock. Call this once: a second
    // call would put another sender on the same state.
    std::thread(run_sender).detach();
}

void world_client_replay_saved(const char*) {
    {
        std::lock_guard lock(sender.mutex);
        // The path is not needed, as the sender reads the whole directory again; several saves
        // before it wakes become one pass.
        sender.look = true;
    }
    sender.wake.notify_all();
}

// Blocks the calling thread for the request, up to its 30 second limit.
bool world_table_text(const std::string& url, int level, std::string* text) {
    const reply got =
        request(api(url, "api/v1/tables/" + std::to_string(level) + "?limit=100"), nullptr);
    if (got.status != 200) {
        *text = got.status == 0 ? got.problem : "status " + std::to_string(got.status);
        return false;
    }
    text->clear();
    const std::size_t entries = got.body.find("\"entries\"");
    // Each brace after "entries" opens one entry, taken up to the next closing brace, so entries
    // must be flat objects.
    for (std::size_t at = got.body.find('{', entries);
         entries != std::string::npos && at != std::string::npos; at = got.body.find('{', at + 1)) {
        const std::string object = got.body.substr(at, got.body.find('}', at) - at + 1);
        std::string name, time, date;
        // An entry without a name or time is left out; a missing rank or date only leaves its
        // column blank.
        if (!json_string(object, "name", &name) || !json_string(object, "time", &time)) continue;
        json_string(object, "date", &date);
        char line[128];
        std::snprintf(line, sizeof line, "%3s  %-15s  %s  %s\n",
                      json_number(object, "rank").c_str(), printable(name).c_str(), time.c_str(),
                      date.c_str());
        *text += line;
    }
    return true;
}
