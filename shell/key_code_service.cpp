/*
 * Writes through the runtime's own pointer, so its key code changes, not a copy.
 */
#include "shell/key_code_service.h"

#include "runtime/ui/keyboard.h"

void CLRKCD() { *rt::keyCodeLocation() = 0; }
