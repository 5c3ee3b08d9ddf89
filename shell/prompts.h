// The common prompts: a pause with a message on the message window, the "lose changes?"
// question of the forms, the form message for an action, and the two "nothing here" notices.
// Each opens its own window and closes it before it returns; none touches a file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Shows `message` on the message window ('L', 'C' or 'R' alignment; any other leaves the
// line as it was), beeps once when `beep` is not 0, waits for one key and closes the window.
void PAUSEMSG_(std::string_view message, std::string_view alignment = "C", uint8_t beep = 0);

// Asks whether the changes of a form may be lost. "S": save, then leave (Ctrl-Enter);
// "Y": leave and lose them (Ctrl-Esc); "N": go on editing (any other key). Esc is ignored.
std::string ABORTEDITYN_();

// The form message for the current action code ("" for codes other than 1 to 4).
std::string ACTIONMSG_();

// "No Records Available!" as a pause with a beep.
void NORECS();

// "This procedure has not been completed!" as a pause with a beep; the action code becomes
// 0, since nothing was done.
void TERMS();
