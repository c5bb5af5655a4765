#pragma once

#include "standin.h"

namespace standin {

// What the phone's recovery does when it starts: runs /cache/recovery/extendedcommand if there
// is one (ui_print, backup_rom, restore_rom, format, install_zip, stopping at the first
// statement that fails), deletes it and writes /cache/recovery/last_log. install_zip needs a zip
// with an installer and fails when its updater-script calls abort("..."). Packages it
// installed are recorded one a line in the phone's folder, in "installed".
void RunRecovery(Phone& phone);

}  // namespace standin
