#include "game/rules/VnGameScreenServices.h"

VN_LIBRARY_SERVICE_DEFINE(VnGameScreenServices);
