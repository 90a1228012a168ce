#include "field/FieldShell.h"

FieldShellServices gFieldShell;
