// The game in a web page: the program on the browser host, in the page's language, with the
// pictures that come with the page in one directory and the score file alone in the one the
// page keeps in IndexedDB.
#include "console/console.h"
#include "host/host.h"
#include "host/web/web_host.h"
#include "shell/program.h"

int main() {
    dos::set_language(web_page_language());
    dos::set_file_places("/pictures", "/scores");
    host_exit(program_main());
}
