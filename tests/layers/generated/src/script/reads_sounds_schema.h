#pragma once

// Reaches for a generated schema that sits beside the script layer.
#include "game/assets/protobuf/sounds.pb.h"
