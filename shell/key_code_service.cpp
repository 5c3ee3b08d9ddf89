#include "shell/key_code_service.h"

#include "runtime/keyboard.h"

void CLRKCD() { *rt::keyCodeLocation() = 0; }
