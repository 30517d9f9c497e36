// Building widget trees from markup: UI files with their device and system
// variants, markup text, single nodes and bare style names.

#include "ui/ui_manager.h"
