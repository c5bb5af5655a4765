// Holds the single-instance lock of a folder until killed, or ends at once with code 3 when
// another process holds it.
#include <unistd.h>
#include <cstdio>

#include "platform/singleinstance.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    kf::SingleInstanceGuard guard(QStringLiteral("KestrelOnce"), QString::fromLocal8Bit(argv[1]));
    if (!guard.TryAcquire()) {
        return 3;
    }
    std::puts("locked");
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}
