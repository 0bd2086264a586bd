// Where the project's allow-list lies: the only part of the checks that names the tree's
// folder, in a file of its own so that the checks themselves compile alike in every clone.
#include "tests/support/ViewChecks.h"

std::filesystem::path lumora::checks::AllowList::standardFile() { return LUMORA_VIEW_CHECKS_ALLOWED; }
