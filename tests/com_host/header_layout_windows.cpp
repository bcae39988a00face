// The Windows SDK's structures have the layouts of header_layout.inc.
#include "vmzimrdh.h"
#include "header_layout.inc"
