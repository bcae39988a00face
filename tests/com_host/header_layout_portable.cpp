// The portable definitions of vmzimrdh.h have the layouts that the Windows
// headers give the same structures (header_layout.inc). A Windows build
// compiles them here too, for its own word size.
#define VMZIMRDH_PORTABLE_TYPES
#include "vmzimrdh.h"
#include "header_layout.inc"
