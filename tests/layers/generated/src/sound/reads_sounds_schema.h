#pragma once

// The sound layer reads the sounds schema, which sits beneath it.
#include "game/assets/protobuf/sounds.pb.h"
