#include <cstdio>

int main() {
    std::fputs("List of devices attached\n\n", stdout);
    return 0;
}
