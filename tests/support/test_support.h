#pragma once

// Shared test helpers live beside this header in tests/support; the test main is test_main.cpp.
