// The window system for the source pages' tests.
#include "QtTestApp.h"

STROVIX_QT_TEST_APP;
