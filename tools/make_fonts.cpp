// placeholder until the font generator lands
#include <fstream>
int main(int argc, char** argv) {
    if (argc > 3) std::ofstream(argv[3]) << "\n";
    return 0;
}
