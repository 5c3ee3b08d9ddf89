/*
 * Hands the exit code straight to the runtime, which ends the program.
 */
#include "shell/dos_services.h"

#include "runtime/term/program.h"

void GODOS(int16_t code) { rt::exitProgram(code); }
