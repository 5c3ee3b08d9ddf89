// The low-level service that forgets the last key code, so that a field step completed
// without a key does not act on a key that has already been dealt with. No errors.
#pragma once

// Stores 0 as the runtime's current key code: until the next key is read, it reads 0.
void CLRKCD();
