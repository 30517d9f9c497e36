#pragma once

// A core header that reaches into a higher layer: the layer check refuses it.
#include "ui/widget.h"
