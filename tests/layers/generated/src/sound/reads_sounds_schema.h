#pragma once

// The sound layer reads the sounds schema of its own folder.
#include "sound/protobuf/sounds.pb.h"
