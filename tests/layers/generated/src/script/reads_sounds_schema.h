#pragma once

// Reaches for a generated schema of the sound layer, beside the script layer.
#include "sound/protobuf/sounds.pb.h"
