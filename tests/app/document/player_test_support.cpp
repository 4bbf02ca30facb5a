// Gives moc the test document's header.
#include "player_test_support.h"
