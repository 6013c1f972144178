#include "tests/support/engine/VnTestFrameServices.h"
