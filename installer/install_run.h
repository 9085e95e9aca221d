// The installation itself, started by "Próximo >" or by "-silent".
#pragma once

void RunInstall();
