#include "game/session/game_config.h"
