// lumora: the client application. It takes no options; the service configuration
// ($LUMORA_SERVICES or the bundle's) says where the service is.
#include "app/LMProcessEntry.h"

int main(int argc, char** argv) { return LMProcessEntry::run(argc, argv); }
