// The library's only entry: the loader opens it and this runs once, before the host
// can call anything the module installs.
#include "lockscreen/RVKoravel.h"

__attribute__((constructor)) static void RVKoravelLoad() { RVKoravelInstall(); }
