// Shared start-up of the core library lives with the areas that need it.
#include "sg_core.h"
