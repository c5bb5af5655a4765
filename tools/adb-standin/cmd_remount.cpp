#include "standin.h"

namespace standin {
namespace {

// Only a daemon running as root may remount /system; a user build refuses.
int Remount(const Invocation& inv) {
    const std::optional<Phone> phone = TargetPhone(inv, ErrorStyle::Plain);
    if (!phone) {
        return 1;
    }
    if (phone->Rooted()) {
        Out(QStringLiteral("remount succeeded\n"));
        return 0;
    }
    Out(QStringLiteral("remount failed: Operation not permitted\n"));
    return 1;
}

const RegisterCommand registerRemount("remount", Remount);

}  // namespace
}  // namespace standin
