// A program the platform tests start: writes each argument after the first, one per line, into the
// file the first names, so that a test sees the arguments exactly as the started program got them.
#include <fstream>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::ofstream saida(argv[1], std::ios::binary);
    for (int i = 2; i < argc; ++i) saida << argv[i] << '\n';
    return saida ? 0 : 1;
}
