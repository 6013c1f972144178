/*
 * Supplies the service definition that matches the declaration inside VnKrovalSpeechFactory's
 * class body.
 */
#include "game/rules/VnKrovalSpeechLights.h"

VN_LIBRARY_SERVICE_DEFINE(VnKrovalSpeechFactory);
