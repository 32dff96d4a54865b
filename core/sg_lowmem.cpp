#include "sg_fatal.h"

// No handler can register yet: nothing is ever released.
bool ReleaseAll() { return false; }
void ForgetAll() {}
