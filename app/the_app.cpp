// The one application object, built before the entry runs.
#include "app/creature_app.h"

CCreatureApp theApp;
