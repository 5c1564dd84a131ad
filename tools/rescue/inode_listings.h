// The actions that go through the inode table instead of the directories: undelete
// (/U), directory search (/S), full listing (/A) and the raw listing of the volume (/J).
#pragma once

#include "rescue.h"

namespace rescue {

void Undelete(Rescue& r);
void SearchDirectories(Rescue& r);
void SearchAll(Rescue& r);
void ListInodes(Rescue& r);

}  // namespace rescue
