// Stands in for the console's menu program: says how it was started.
#include <unistd.h>

#include <climits>
#include <cstdio>

int main(int, char** argv) {
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) == nullptr) folder[0] = '\0';
    std::printf("menu started as %s in %s\n", argv[0], folder);
    return 7;
}
