#include <cstdio>

int main() {
    std::puts("Tarnholt");
    return 0;
}
