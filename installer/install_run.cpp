#include "installer/install_run.h"

// Nothing is installed yet: copying, registering and linking are still to be
// built. Start-up and the welcome window already call this entry point.
void RunInstall() {}
