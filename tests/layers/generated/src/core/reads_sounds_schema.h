#pragma once

// Reaches for a generated schema of the sound layer, above the core layer.
#include "sound/protobuf/sounds.pb.h"
