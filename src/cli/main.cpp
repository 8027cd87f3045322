#include <cstdio>
#include <cstring>

// Placeholder entry point until the subcommands exist.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vistaloom-cli %s\n", VISTALOOM_VERSION);
        return 0;
    }
    std::printf("Usage: vistaloom-cli [--version] [--help]\n");
    return 0;
}
