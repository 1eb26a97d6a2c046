#include <cstdio>
int main() {
    std::puts("vexatun-cli: not built yet");
    return 1;
}
