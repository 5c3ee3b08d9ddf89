/*
 * Hands both ways of ending the program to the runtime's exitProgram.
 */
#include "shell/dos_services.h"

#include <string>

#include "runtime/term/program.h"

void GODOS(int16_t code) { rt::exitProgram(code); }

void GODOS(int16_t code, std::string_view reason) { rt::exitProgram(code, "SUNDRY: " + std::string(reason)); }
