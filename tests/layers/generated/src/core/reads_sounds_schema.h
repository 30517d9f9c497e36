#pragma once

// Reaches for a generated schema that sits above the core layer.
#include "game/assets/protobuf/sounds.pb.h"
